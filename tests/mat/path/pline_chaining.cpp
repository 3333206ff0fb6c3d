/* Chaining loose edges into polylines: the edge set, doubled edges, the
 * exact and greedy passes, overlapping continuations and the driver, with
 * GEOS line merging and Boost.Geometry areas as oracles. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <geos_c.h>

#include "mat/path/mat_pline.h"
#include "mat/path/mat_pline_chain_int.h"
#include "mat/path/pline_test_util.h"
#include "mat/shape/mat_trans.h"
#include "support/case_count.h"
#include "support/log_recorder.h"
#include "tov/tov_cfg.h"
#include "tov/tov_com.h"

namespace {

namespace bg = boost::geometry;

// Unused bytes are cleared, so a SEG read through the curve member, as dump does, shows centre and
// flags of 0, and the raw memcmp of whole shapes in the last test meets defined bytes.
shape sh_seg(int x1, int y1, int x2, int y2)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SEG;
    s.s.seg.ps = {x1, y1};
    s.s.seg.pe = {x2, y2};
    return s;
}

// No radius is passed: it follows from the centre and the ends. Equal ps and pe stand for a full
// circle, which CleanUpAndFullCircles uses.
shape sh_arc(point ps, point pe, point pc, bool cw)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CURVE;
    s.s.curve.ps = ps;
    s.s.curve.pe = pe;
    s.s.curve.pc = pc;
    // The sense is a bit inside flags, so it has to be set after the memset, which leaves the arc
    // counter-clockwise.
    MAT_CURVE_SET_CW(s.s.curve.flags, cw);
    return s;
}

/* An edge set built from shapes (no progress, no list). */
struct EdgeSet {
    // The edge set under test. The destructor body runs before the members go, so the shapes are
    // still alive while the set is freed.
    edge_set es;
    // With the default index_tol of -1 no index is built, which is enough for the doubles, exact
    // and chain_doubles tests. The tests that look for candidates near a point pass 0 or more and
    // get the index over the edges still free.
    explicit EdgeSet(std::vector<shape> v, int index_tol = -1)
    {
        // The shapes are copied first, so the build works on an array that lives as long as the
        // set and not on the caller's temporary list.
        shapes = v;
        EXPECT_EQ(mat_pline_edge_set_build(&es, shapes.data(), NULL, (int)shapes.size(), 20, NULL, NULL), 0);
        if (index_tol >= 0) {
            EXPECT_EQ(mat_pline_edge_set_index(es.edge, es.used, es.num, index_tol, &es.index), 0);
        }
    }
    ~EdgeSet() { mat_pline_edge_set_free(&es); }
    std::vector<shape> shapes;
};

/* The chaining with its list, freed at the end. */
struct Chained {
    // The driver runs in the constructor and its status is stored in st instead of being asserted,
    // so a test can also expect a failure. The caller's vector is passed without a copy because
    // stretch joining writes its results back into it.
    plines set;
    ind_list dupl;
    int st;
    Chained(std::vector<shape> &v, int tol, bool with_dupl = true)
    {
        // The driver may return without having constructed the list. With the magic cleared here,
        // a matching magic afterwards means the list exists and must be destructed.
        memset(&dupl, 0, sizeof dupl);
        st = mat__pline_edges2plines(v.data(), NULL, (int)v.size(), tol, &set, with_dupl ? &dupl : NULL);
    }
    // The set is freed whatever the status was; a run stopped by the host can still leave chains
    // in it.
    ~Chained()
    {
        mat__pline_free_set(&set);
        if (dupl.magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(&dupl);
    }
    std::vector<int> dupl_list() const
    {
        // A list that was never constructed reads as "nothing dropped", so its num and ind are not
        // touched.
        if (dupl.magic != TOV_SORT_IND_LIST_MAGIC)
            return {};
        return std::vector<int>(dupl.ind, dupl.ind + dupl.num);
    }
};

/* ---- edge set ------------------------------------------------------------ */

TEST(PlineChainEdgeSet, RecordsFlatteningAndZeroLength)
{
    /* a 10-degree arc of radius 250 bulges 0.95 units and becomes a SEG */
    const double a = 10 * M_PI / 180;
    // Segment 0 differs by 10 in both axes and counts as zero-length; segment 1 differs by 11 in x
    // and does not. The bulge of arc 2 is 250 * (1 - cos 5) = 0.95, while the quarter circle of
    // radius 2000 bulges about 586 and stays a curve.
    std::vector<shape> v = {sh_seg(0, 0, 10, 10), sh_seg(0, 0, 11, 0),
                            sh_arc({250, 0}, {(int)lround(250 * cos(a)), (int)lround(250 * sin(a))}, {0, 0}, false),
                            sh_arc({2000, 0}, {0, 2000}, {0, 0}, false)};
    edge_set es;
    ind_list dupl;
    memset(&dupl, 0, sizeof dupl);
    ASSERT_EQ(mat_pline_edge_set_build(&es, v.data(), NULL, 4, 20, NULL, &dupl), 0);
    // A zero-length edge keeps its place in the arrays but is marked used from the start, so the
    // passes skip it. Its position also goes on the list of dropped edges, checked below.
    EXPECT_EQ(es.used[0], 1);
    EXPECT_EQ(es.used[1], 0);
    EXPECT_EQ(MAT_REC_TYPE(&es.edge[2]), MAT_CONT_TYPE_SEG);
    EXPECT_EQ(MAT_REC_TYPE(&es.edge[3]), MAT_CONT_TYPE_CURVE);
    EXPECT_EQ(es.orig_id[3], 3);
    EXPECT_EQ(es.f_id[3], -1);
    ASSERT_EQ(dupl.num, 1);
    EXPECT_EQ(dupl.ind[0], 0);
    tov__sort_ind_list_destruct(&dupl);
    EXPECT_EQ(mat_pline_edge_set_free(&es), 0);
}

// A shape type the chaining does not take makes the build fail as a whole. The good segment before
// it is not kept either: the set comes back with num 0 and a null edge array.
TEST(PlineChainEdgeSet, CircleShapeRefused)
{
    log_recorder::install();
    std::vector<shape> v = {sh_seg(0, 0, 100, 0), sh_seg(0, 0, 100, 0)};
    v[1].type = MAT_SHAPE_CIRCLE;
    edge_set es;
    // Cleared right before the call, because the comparison below is with the whole list of checks
    // and an older record would break it.
    log_recorder::clear();
    EXPECT_EQ(mat_pline_edge_set_build(&es, v.data(), NULL, 2, 20, NULL, NULL), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(es.num, 0);
    EXPECT_EQ(es.edge, nullptr);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"1!=1"});
    // Left uninitialised on purpose of the check below: the driver has to set num to 0 even when
    // it refuses its input, or the free that follows would walk over garbage.
    plines set;
    EXPECT_EQ(mat__pline_edges2plines(v.data(), NULL, 2, 40, &set, NULL), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(set.num, 0);
    mat__pline_free_set(&set);
}

TEST(PlineChainEdgeSet, IndexCandidatesAndSeeds)
{
    EdgeSet s({sh_seg(0, 0, 1000, 0), sh_seg(1030, 0, 2000, 0), sh_seg(0, 0, 5, 5), sh_seg(5000, 0, 6000, 0)}, 40);
    // Three edges of real length with two index elements each give 6.
    EXPECT_EQ(s.es.index.num, 6); /* the zero-length segment is used */
    ind_list l;
    tov__sort_ind_list_construct(&l, 10, 10);
    // Edge 0 ends exactly at this point and edge 1 starts 30 away, within the 40; edge 3 is 4000
    // away.
    const point p = {1000, 0};
    ASSERT_EQ(mat_pline_candidates_at(40, &s.es, &p, &l), 0);
    std::vector<int> edges;
    // The candidates are positions in index.elm, not edges, so each one has to be mapped through
    // the element's id.
    for (int i = 0; i < l.num; i++)
        edges.push_back(s.es.index.elm[l.ind[i]].id);
    EXPECT_EQ(edges, (std::vector<int>{0, 0, 1, 1})); /* every element of an edge with an end near */
    tov__sort_ind_list_destruct(&l);
    // Edge 2 is the zero-length one and already used, so the search moves on to 3.
    int seed = 2;
    ASSERT_EQ(mat_pline_next_seed(&s.es, &seed), 0);
    EXPECT_EQ(seed, 3);
    s.es.used[3] = 1;
    // With 3 used as well the answer is -1 although edges 0 and 1 are still free: the search runs
    // forward from the seed and does not wrap round.
    seed = 2;
    ASSERT_EQ(mat_pline_next_seed(&s.es, &seed), 0);
    EXPECT_EQ(seed, -1);
}

/* ---- doubles --------------------------------------------------------------- */

TEST(PlineChainDoubles, Table)
{
    struct Case {
        const char *what;
        std::vector<shape> in;
        std::vector<int> dropped;
    };
    const point c0 = {0, 0};
    // Arcs are doubles only when they cover the same curve. "arc backwards" runs the upper half
    // again from the other end with the other sense, so it is dropped; "two halves, one start" has
    // the same ends but opposite senses, so upper and lower half both stay. In "lens" ends and
    // sense agree and only the centres differ, giving tops at about y = 618 and y = 1618.
    const std::vector<Case> cases = {
        /* the record first at the first common point stays: (-4,0) */
        {"reversed within 10", {sh_seg(0, 0, 1000, 0), sh_seg(1005, 3, -4, 0)}, {0}},
        {"three identical", {sh_seg(0, 0, 1000, 0), sh_seg(0, 0, 1000, 0), sh_seg(0, 0, 1000, 0)}, {1, 2}},
        {"seg and arc", {sh_seg(1000, 0, -1000, 0), sh_arc({1000, 0}, {-1000, 0}, c0, false)}, {}},
        {"arc backwards", {sh_arc({1000, 0}, {-1000, 0}, c0, false), sh_arc({-1000, 0}, {1000, 0}, c0, true)}, {1}},
        {"two halves", {sh_arc({1000, 0}, {-1000, 0}, c0, false), sh_arc({-1000, 0}, {1000, 0}, c0, false)}, {}},
        {"same arc again", {sh_arc({1000, 0}, {-1000, 0}, c0, false), sh_arc({1000, 0}, {-1000, 0}, c0, false)}, {1}},
        {"two halves, one start", {sh_arc({1000, 0}, {-1000, 0}, c0, false), sh_arc({1000, 0}, {-1000, 0}, c0, true)},
         {}},
        {"lens", {sh_arc({1000, 0}, {-1000, 0}, {0, -500}, false), sh_arc({1000, 0}, {-1000, 0}, {0, 500}, false)},
         {}},
    };
    for (const Case &c : cases) {
        EdgeSet s(c.in);
        ind_list l;
        tov__sort_ind_list_construct(&l, 10, 10);
        ASSERT_EQ(mat_pline_mark_doubles(&s.es, 1, &l), 0) << c.what;
        std::vector<int> got(l.ind, l.ind + l.num);
        // Sorted because the table fixes which edges are dropped, not the order in which they are
        // found.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.dropped) << c.what;
        // A dropped double is both used and overlapped. The second mark sets it apart from an edge
        // held by a chain and lets mat_pline_chain_doubles take it up again later.
        for (int k : c.dropped)
            EXPECT_TRUE(s.es.used[k] && s.es.overlapped[k]) << c.what;
        tov__sort_ind_list_destruct(&l);
    }
}

/* ---- exact pass ------------------------------------------------------------ */

std::vector<int> ids_of(const pline &pl)
{
    // ids runs parallel to edge: entry k names the set position that edge k of the chain came
    // from.
    return std::vector<int>(pl.ids, pl.ids + pl.num);
}

// The exact pass joins edges that follow each other in the input, turning an edge where its far
// end is the one that meets. Runs of a single edge are not made into chains, which is why a
// refused pair in the table below counts as 0 chains.
TEST(PlineChainExact, RunsInInputOrder)
{
    {
        EdgeSet s({sh_seg(0, 0, 1000, 0), sh_seg(2000, 0, 1000, 0), sh_seg(2000, 0, 2000, 1000)});
        plines set;
        mat_pline_set_init(&set);
        ASSERT_EQ(mat_pline_chain_exact(&s.es, 40, 0, &set), 0);
        ASSERT_EQ(set.num, 1);
        EXPECT_EQ(ids_of(set.pline[0]), (std::vector<int>{0, 1, 2}));
        // Edge 1 was given from (2000,0) to (1000,0); the chain holds its own turned copy.
        EXPECT_TRUE(pt_eq(set.pline[0].edge[1].e.seg.ps, {1000, 0}));
        EXPECT_TRUE(pt_eq(set.pline[0].edge[1].e.seg.pe, {2000, 0})); /* B reversed */
        EXPECT_TRUE(pt_continuous(set.pline[0]));
        mat__pline_free_set(&set);
    }
    struct Case {
        std::vector<shape> in;
        int chains;
    };
    // The second edge of the first row goes back 500 over the first and is refused; going back 30,
    // less than the 40, is accepted. The arc in the third row returns to the start by another way
    // and closes the chain. In the last row edges 0 and 2 meet at (1000,0), but the 3-unit piece
    // between them in the input breaks the run.
    const std::vector<Case> cases = {
        {{sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 500, 0)}, 0},        /* out and back */
        {{sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 970, 0)}, 1},        /* back shorter than 40 */
        {{sh_seg(0, 0, 1000, 0), sh_arc({1000, 0}, {0, 0}, {500, 0}, false)}, 1},
        {{sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 1000, 3), sh_seg(1000, 0, 2000, 0)}, 0},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        EdgeSet s(cases[i].in);
        plines set;
        mat_pline_set_init(&set);
        ASSERT_EQ(mat_pline_chain_exact(&s.es, 40, 0, &set), 0);
        EXPECT_EQ(set.num, cases[i].chains) << i;
        mat__pline_free_set(&set);
    }
    /* a square, then a run after it */
    EdgeSet s({sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 1000, 1000), sh_seg(1000, 1000, 0, 1000),
               sh_seg(0, 1000, 0, 0), sh_seg(0, 0, -1000, 0), sh_seg(-1000, 0, -2000, 0)});
    plines set;
    mat_pline_set_init(&set);
    ASSERT_EQ(mat_pline_chain_exact(&s.es, 40, 0, &set), 0);
    ASSERT_EQ(set.num, 2);
    EXPECT_EQ(ids_of(set.pline[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ids_of(set.pline[1]), (std::vector<int>{4, 5}));
    mat__pline_free_set(&set);
}

/* ---- greedy choice and overlap ---------------------------------------------- */

TEST(PlineChainGreedy, ApproximateCandidatesNeedAClearWinner)
{
    // The chain ends at (1000,0); d1 and d2 are the distances of the two candidates above and
    // below that end, and a d2 of 0 leaves the second one out.
    struct Case {
        int d1, d2, tol, want; /* want: edge position or -1 */
    };
    // With tolerance 100, distances 30 and 70 give the nearer edge, but 30 and 50 are too close to
    // each other and neither is taken. In the last row the single candidate at 30 lies outside the
    // tolerance of 20.
    const std::vector<Case> cases = {{30, 70, 100, 1}, {30, 50, 100, -1}, {30, 0, 20, -1}};
    for (const Case &c : cases) {
        std::vector<shape> v = {sh_seg(0, 0, 1000, 0), sh_seg(1000, c.d1, 1000, 2000)};
        if (c.d2 > 0)
            v.push_back(sh_seg(1000, -c.d2, 1000, -2000));
        // The index tolerance of 200 is wider than any tol in the table, so the index does not
        // decide the result; the choice is left to mat_pline_next_edge.
        EdgeSet s(v, 200);
        pline pl;
        mat__pline_init(&pl);
        mat__pline_add_edge(&pl, &s.es.edge[0], 0);
        // mat__pline_add_edge sees the pline and the edge but not the set, so the used mark is
        // left to the caller. Without it the chain's own edge would still count as free.
        s.es.used[0] = 1;
        // Neither a position nor -1, so an expected -1 shows that the call really wrote its
        // answer.
        int ci = -2;
        ASSERT_EQ(mat_pline_next_edge(&s.es, c.tol, &pl, 0, &ci), 0);
        EXPECT_EQ(ci, c.want) << c.d1 << " " << c.d2;
        mat_pline_free(&pl);
    }
    mat_pline_count_scope(0);
}

TEST(PlineChainGreedy, ExactBranchesPreferInputOrderThenContinuation)
{
    /* at (1000,0): edges 2 and 3 meet exactly; only 3 continues further */
    EdgeSet s({sh_seg(0, 0, 1000, 0), sh_seg(5000, 5000, 6000, 5000), sh_seg(1000, 0, 1000, 3000),
               sh_seg(1000, 0, 2000, 1000), sh_seg(2000, 1000, 3000, 1000)},
              40);
    pline pl;
    mat__pline_init(&pl);
    mat__pline_add_edge(&pl, &s.es.edge[0], 0);
    s.es.used[0] = 1;
    mat_pline_count_scope(1);
    int ci = -2;
    ASSERT_EQ(mat_pline_next_edge(&s.es, 40, &pl, 0, &ci), 0);
    // Edge 2 comes first in the input, but its far end (1000,3000) meets nothing. Edge 3 ends at
    // (2000,1000), where edge 4 starts, and that outweighs the input order.
    EXPECT_EQ(ci, 3);
    // The scope setting belongs to no set or pline, so it outlives this test and is put back to 0
    // here.
    mat_pline_count_scope(0);
    mat_pline_free(&pl);
}

TEST(PlineChainOverlap, ContinuationTrimmedToTheEnd)
{
    struct Case {
        shape cand;
        int tol;
        int want;
        point start;
    };
    // In the third row the line rises 50 over 1100, so at x = 1000 it is at 100 * 50 / 1100 = 4.5,
    // rounded to 5. In the fourth it rises 300 over 600 and is already 50 off at x = 1000, more
    // than the tolerance of 40.
    const std::vector<Case> cases = {
        {sh_seg(900, 0, 2000, 0), 40, 1, {1000, 0}},
        {sh_seg(2000, 0, 900, 0), 40, 1, {1000, 0}},
        {sh_seg(900, 0, 2000, 50), 40, 1, {1000, 5}},
        {sh_seg(900, 0, 1500, 300), 40, -1, {0, 0}},
        {sh_seg(900, 0, 2000, 0), 0, -1, {0, 0}},
    };
    for (const Case &c : cases) {
        EdgeSet s({sh_seg(0, 0, 1000, 0), c.cand}, 40);
        s.es.used[0] = 1;
        int ci = -2;
        ASSERT_EQ(mat_pline_overlap_search(&s.es.edge[0], &s.es, 0, c.tol, &ci), 0);
        EXPECT_EQ(ci, c.want) << c.cand.s.seg.pe.y;
        if (c.want >= 0) {
            // One unit of slack covers the rounding of the cut point to whole coordinates.
            EXPECT_NEAR(s.es.edge[1].e.seg.ps.x, c.start.x, 1);
            EXPECT_NEAR(s.es.edge[1].e.seg.ps.y, c.start.y, 1);
            // The end at x = 2000 must come out as pe and unmoved, whichever way the candidate was
            // given; the second row is the one that has to be turned.
            EXPECT_TRUE(pt_eq(s.es.edge[1].e.seg.pe, c.cand.s.seg.pe.x == 2000 ? c.cand.s.seg.pe : c.cand.s.seg.ps));
        }
    }
}

/* ---- extending open chains with doubled edges ------------------------------- */

TEST(PlineChainDoublesPass, BridgesAGapWithADroppedDouble)
{
    /* edge 2 doubles edge 1, which another chain holds; the open chain of
     * edge 0 reaches on through edge 2 to edge 3 */
    EdgeSet s({sh_seg(-1000, -1000, 0, 0), sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 0, 0), sh_seg(1000, 0, 2000, 500),
               sh_seg(0, 5000, 10, 5004)});
    // This builds by hand the state the earlier passes would leave: edge 1 used by a chain, edge 2
    // marked as its double, edges 3 and 4 not chained. Edge 4 is shorter than the zero-length
    // limit.
    s.es.used[1] = 1;
    s.es.used[2] = s.es.overlapped[2] = 1;
    plines set;
    mat_pline_set_init(&set);
    pline other, open;
    mat__pline_init(&other);
    mat__pline_init(&open);
    mat__pline_add_edge(&other, &s.es.edge[1], 1);
    mat__pline_add_edge(&open, &s.es.edge[0], 0);
    s.es.used[0] = 1;
    // The open chain goes in first, at position 0, so finding it at position 1 afterwards shows
    // the move. From here on the set holds the plines and the test frees just the set.
    mat_pline_set_add(&open, &set);
    mat_pline_set_add(&other, &set);
    ASSERT_EQ(mat_pline_chain_doubles(&s.es, &set, 40, 0), 0);
    ASSERT_EQ(set.num, 2);
    EXPECT_EQ(ids_of(set.pline[0]), std::vector<int>{1});
    EXPECT_EQ(ids_of(set.pline[1]), (std::vector<int>{0, 2, 3})); /* moved to the end */
    EXPECT_TRUE(pt_continuous(set.pline[1]));
    // Once it is part of a chain, edge 2 is an ordinary used edge; a left-over overlapped mark
    // would offer it a second time.
    EXPECT_TRUE(s.es.used[2] && !s.es.overlapped[2]);
    EXPECT_TRUE(s.es.used[3]);
    mat__pline_free_set(&set);
    mat_pline_count_scope(0);
}

TEST(PlineChainDoublesPass, NothingToDo)
{
    /* no open chain */
    EdgeSet s({sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 0, 0)});
    s.es.used[0] = 1;
    plines set;
    mat_pline_set_init(&set);
    // Edge 1 is free, but the pass extends chains that exist and does not start new ones, so with
    // an empty set it leaves the edge alone.
    ASSERT_EQ(mat_pline_chain_doubles(&s.es, &set, 40, 0), 0);
    EXPECT_EQ(set.num, 0);
    EXPECT_FALSE(s.es.used[1]);
    /* only zero-length pieces left */
    EdgeSet z({sh_seg(0, 0, 1000, 0), sh_seg(5, 5, 5, 5)});
    z.es.used[0] = 1;
    pline pl;
    mat__pline_init(&pl);
    mat__pline_add_edge(&pl, &z.es.edge[0], 0);
    // The set is still empty from the first half of the test and is used again here.
    mat_pline_set_add(&pl, &set);
    ASSERT_EQ(mat_pline_chain_doubles(&z.es, &set, 40, 0), 0);
    EXPECT_EQ(set.num, 1);
    EXPECT_EQ(set.pline[0].num, 1);
    mat__pline_free_set(&set);
}

TEST(PlineChainOverlap, OneQueryPerCellRunAsEverySample)
{
    /* long strokes overlapping each other's ends, shuffled: the overlap
     * search runs often; both modes must give the same chains */
    std::mt19937 rng(23);
    const int rounds = test_case_count(100, 20);
    for (int round = 0; round < rounds; round++) {
        std::vector<shape> v;
        // 2 to 31 strokes, each 2000 to 301999 long, so one stroke spans many index cells.
        const int n = 2 + (int)(rng() % 30);
        point p = {(int)(rng() % 100000), (int)(rng() % 100000)};
        for (int i = 0; i < n; i++) {
            const int len = 2000 + (int)(rng() % 300000);
            const double a = (rng() % 360) * M_PI / 180;
            const point q = {p.x + (int)lround(len * cos(a)), p.y + (int)lround(len * sin(a))};
            // The step back is 0, 50 or 100 while the tolerance below is 40 to 139, so overlaps
            // occur both inside and outside it.
            const int back = (int)(rng() % 3) * 50; /* starts back along the stroke before */
            // The step is taken along the new stroke's own direction. With a = 90 degrees and back
            // = 100 the stroke starts 100 below p, passes through p and goes on to q.
            v.push_back(sh_seg(p.x - (int)lround(back * cos(a)), p.y - (int)lround(back * sin(a)), q.x, q.y));
            p = q;
        }
        // In input order the exact pass could join most strokes by itself; shuffled, the work
        // falls to the greedy and overlap searches.
        std::shuffle(v.begin(), v.end(), rng);
        const int tol = 40 + (int)(rng() % 100);
        // Each run gets a fresh copy because the driver takes the array as writable.
        std::vector<shape> w = v;
        // The reference mode is a global switch. It has to be off again before the second run, or
        // the search would be compared with itself, and it would stay on for later tests.
        mat_pline_overlap_reference(1);
        Chained ref(w, tol);
        mat_pline_overlap_reference(0);
        w = v;
        Chained fast(w, tol);
        ASSERT_EQ(ref.st, 0);
        ASSERT_EQ(fast.st, 0);
        ASSERT_EQ(ref.set.num, fast.set.num) << round;
        for (int k = 0; k < ref.set.num; k++) {
            ASSERT_EQ(ids_of(ref.set.pline[k]), ids_of(fast.set.pline[k])) << round;
            // Equal ids were asserted just above, so both edge arrays have the same length.
            // Comparing the bytes also catches trimmed end points that differ by a single unit.
            EXPECT_EQ(memcmp(ref.set.pline[k].edge, fast.set.pline[k].edge, ref.set.pline[k].num * sizeof(mat_cont_struc)), 0);
        }
    }
}

/* ---- the driver ------------------------------------------------------------ */

/* Every chain's ids with its pline number; checks continuity and lengths. */
void check_chains(const plines &set, int n, std::map<int, int> *where)
{
    // Collects edge id to chain number in where. Callers compare its size with the number of edges
    // to see that none was lost; here each id may turn up once.
    for (int p = 0; p < set.num; p++) {
        const pline &pl = set.pline[p];
        EXPECT_GT(pl.num, 0);
        for (int k = 0; k < pl.num; k++) {
            const int id = pl.ids[k];
            // A failed ASSERT leaves this helper only; the calling test carries on with a partly
            // filled map.
            ASSERT_TRUE(id >= 0 && id < n) << id;
            EXPECT_EQ(where->count(id), 0u) << "edge " << id << " twice";
            (*where)[id] = p;
            const mat_cont_struc &e = pl.edge[k];
            // A segment of at most 10 in both axes counts as zero-length and must not come out in
            // a chain.
            if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_SEG) {
                EXPECT_FALSE(abs(e.e.seg.ps.x - e.e.seg.pe.x) <= 10 && abs(e.e.seg.ps.y - e.e.seg.pe.y) <= 10);
            }
            if (k > 0) {
                // Curves are read through e.seg as well, which relies on both union members
                // starting with the same ps and pe. Joints may be up to 10 apart per axis, because
                // edges within that limit are joined without moving their ends.
                const point a = pl.edge[k - 1].e.seg.pe, b = e.e.seg.ps;
                EXPECT_TRUE(abs(a.x - b.x) <= 10 && abs(a.y - b.y) <= 10) << "pline " << p << " edge " << k;
            }
        }
    }
}

TEST(PlineChainDriver, Statuses)
{
    log_recorder::install();
    std::vector<shape> v = {sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 1000, 1000)};
    plines set;
    set.num = 77;
    // Both a huge and a negative tolerance are refused. The 77 is a marker that shows the driver
    // resets num even when it fails.
    for (int tol : {0x40000000, -1}) {
        set.num = 77;
        EXPECT_EQ(mat__pline_edges2plines(v.data(), NULL, 2, tol, &set, NULL), MAT_PLINE_ERR_CHECK);
        EXPECT_EQ(set.num, 0);
    }
    log_recorder::clear();
    // The check refuses addresses up to 1000, so the call has to return before it reads through
    // this pointer. The recorded text tells which argument was at fault.
    EXPECT_EQ(mat__pline_edges2plines((shape *)8, NULL, 2, 40, &set, NULL), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(s_arr) > 1000)"});
    log_recorder::clear();
    // Here the result pointer itself is bad, so the driver must fail before it resets the set.
    EXPECT_EQ(mat__pline_edges2plines(v.data(), NULL, 2, 40, (plines *)8, NULL), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_recorder::checks(), std::vector<std::string>{"((unsigned int)(plines) > 1000)"});
    set.num = 77;
    // No input is not an error: the status is 0 and the set comes back empty.
    EXPECT_EQ(mat__pline_edges2plines(v.data(), NULL, 0, 40, &set, NULL), 0);
    EXPECT_EQ(set.num, 0);
    /* only degenerate segments: an empty set, the list untouched */
    std::vector<shape> z = {sh_seg(0, 0, 3, 3), sh_seg(5, 5, 5, 5)};
    ind_list dupl;
    // Cleared so that the magic cannot match by chance; the test then shows that the driver never
    // constructed the list.
    memset(&dupl, 0, sizeof dupl);
    EXPECT_EQ(mat__pline_edges2plines(z.data(), NULL, 2, 40, &set, &dupl), 0);
    EXPECT_EQ(set.num, 0);
    EXPECT_NE(dupl.magic, TOV_SORT_IND_LIST_MAGIC);
}

TEST(PlineChainDriver, CleanUpAndFullCircles)
{
    /* a SEG followed by its reverse vanishes; separated, the second is a double */
    std::vector<shape> a = {sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 0, 0), sh_seg(0, 5000, 1000, 5000)};
    {
        Chained c(a, 40);
        ASSERT_EQ(c.st, 0);
        ASSERT_EQ(c.set.num, 1);
        // The cancelling pair is taken out first, so the stroke given third becomes position 0.
        // Ids equal input positions only when the clean-up removes nothing.
        EXPECT_EQ(ids_of(c.set.pline[0]), (std::vector<int>{0})); /* position in the working copy */
        EXPECT_TRUE(c.dupl_list().empty());
    }
    std::vector<shape> b = {sh_seg(0, 0, 1000, 0), sh_seg(0, 5000, 1000, 5000), sh_seg(1000, 0, 0, 0)};
    {
        Chained c(b, 40);
        ASSERT_EQ(c.st, 0);
        EXPECT_EQ(c.set.num, 2);
        // With another edge between them the two strokes survive the clean-up, and the later one
        // is listed as the double of the first.
        EXPECT_EQ(c.dupl_list(), std::vector<int>{2});
    }
    /* full circles of both senses among other edges, each a closed chain */
    std::vector<shape> v = {sh_seg(0, 0, 1000, 0), sh_arc({3000, 0}, {3000, 0}, {2000, 0}, true),
                            sh_seg(1000, 0, 1000, 1000), sh_arc({3000, 5000}, {3000, 5000}, {2000, 5000}, false),
                            sh_seg(1000, 1000, 0, 1000)};
    Chained c(v, 40);
    ASSERT_EQ(c.st, 0);
    std::map<int, int> where;
    check_chains(c.set, 5, &where);
    int circles = 0;
    for (int p = 0; p < c.set.num; p++) {
        const pline &pl = c.set.pline[p];
        // A full circle must stay alone in its chain with equal ends, since it has no free end to
        // continue from.
        if (pl.num == 1 && MAT_REC_TYPE(&pl.edge[0]) == MAT_CONT_TYPE_CURVE) {
            circles++;
            EXPECT_TRUE(pt_eq(pl.edge[0].e.seg.ps, pl.edge[0].e.seg.pe));
        }
    }
    EXPECT_EQ(circles, 2);
    EXPECT_EQ(where.size(), 5u);
}

TEST(PlineChainDriver, ShuffledGridOfBranchPoints)
{
    // 12 lines of 11 unit strokes in each direction make 264 edges. Up to four meet at one point,
    // so many different chainings are right.
    std::vector<shape> v;
    for (int i = 0; i < 12; i++)
        for (int j = 0; j + 1 < 12; j++) {
            v.push_back(sh_seg(j * 1000, i * 1000, (j + 1) * 1000, i * 1000));
            v.push_back(sh_seg(i * 1000, j * 1000, i * 1000, (j + 1) * 1000));
        }
    std::mt19937 rng(7);
    std::shuffle(v.begin(), v.end(), rng);
    for (shape &s : v)
        if (rng() & 1)
            std::swap(s.s.seg.ps, s.s.seg.pe);
    Chained c(v, 40);
    ASSERT_EQ(c.st, 0);
    std::map<int, int> where;
    check_chains(c.set, (int)v.size(), &where);
    // The test does not fix the chains, only that each edge lands in exactly one of them.
    EXPECT_EQ(where.size(), v.size());
}

/* ---- against GEOS line merging -------------------------------------------- */

void geos_quiet(const char *, void *) {}

TEST(PlineChainDriver, ExactOpenInputAsGeosLineMerge)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeMessageHandler_r(h, geos_quiet, NULL);
    GEOSContext_setErrorMessageHandler_r(h, geos_quiet, NULL);
    std::mt19937 rng(11);
    const int rounds = test_case_count(20, 4);
    for (int round = 0; round < rounds; round++) {
        /* x-monotone walks in disjoint bands: no crossing, no touching */
        std::vector<std::vector<point>> walks;
        std::vector<shape> v;
        const int n_walks = 1 + (int)(rng() % 8);
        for (int w = 0; w < n_walks; w++) {
            // Walk w starts at y = w * 100000. Twelve steps of at most 2000 keep it within 24000
            // of that height, so two walks cannot meet.
            std::vector<point> pts = {{(int)(rng() % 1000), w * 100000}};
            const int n = 1 + (int)(rng() % 12);
            for (int k = 0; k < n; k++) {
                const point &q = pts.back();
                // x grows by 40 to 2039 per step, so no stroke is zero-length and no walk turns
                // back. The new point is complete before push_back can move the array that q
                // refers to.
                pts.push_back({q.x + 40 + (int)(rng() % 2000), q.y + (int)(rng() % 4001) - 2000});
            }
            walks.push_back(pts);
            for (size_t k = 0; k + 1 < pts.size(); k++)
                v.push_back(sh_seg(pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y));
        }
        std::shuffle(v.begin(), v.end(), rng);
        for (shape &s : v)
            if (rng() & 1)
                std::swap(s.s.seg.ps, s.s.seg.pe);
        /* GEOS */
        std::vector<GEOSGeometry *> lines;
        for (const shape &s : v) {
            GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, cs, 0, s.s.seg.ps.x, s.s.seg.ps.y);
            GEOSCoordSeq_setXY_r(h, cs, 1, s.s.seg.pe.x, s.s.seg.pe.y);
            // The line string takes over the coordinate sequence, and the collection below takes
            // over the line strings. Destroying coll later frees them all.
            lines.push_back(GEOSGeom_createLineString_r(h, cs));
        }
        GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), (unsigned)lines.size());
        GEOSGeometry *merged = GEOSLineMerge_r(h, coll);
        std::set<std::vector<std::pair<long, long>>> want;
        for (int g = 0; g < GEOSGetNumGeometries_r(h, merged); g++) {
            // The N-th geometry still belongs to merged and must not be destroyed on its own.
            const GEOSCoordSequence *cs = GEOSGeom_getCoordSeq_r(h, GEOSGetGeometryN_r(h, merged, g));
            unsigned int n;
            GEOSCoordSeq_getSize_r(h, cs, &n);
            std::vector<std::pair<long, long>> pts;
            for (unsigned i = 0; i < n; i++) {
                double x, y;
                GEOSCoordSeq_getXY_r(h, cs, i, &x, &y);
                pts.push_back({lround(x), lround(y)});
            }
            // A merged line may run either way, so each is turned to start at its smaller end. The
            // ends always differ because x grows along a walk.
            if (pts.back() < pts.front())
                std::reverse(pts.begin(), pts.end());
            // Held as a set of point lists, so the order in which the two sides deliver their
            // lines does not matter.
            want.insert(pts);
        }
        GEOSGeom_destroy_r(h, merged);
        GEOSGeom_destroy_r(h, coll);
        Chained c(v, 40);
        ASSERT_EQ(c.st, 0);
        std::set<std::vector<std::pair<long, long>>> got;
        for (int p = 0; p < c.set.num; p++) {
            const pline &pl = c.set.pline[p];
            // The start of the first edge and then the end of each edge give the chain's points; a
            // run of n edges has n + 1 of them, like the merged line.
            std::vector<std::pair<long, long>> pts = {{pl.edge[0].e.seg.ps.x, pl.edge[0].e.seg.ps.y}};
            for (int k = 0; k < pl.num; k++)
                pts.push_back({pl.edge[k].e.seg.pe.x, pl.edge[k].e.seg.pe.y});
            if (pts.back() < pts.front())
                std::reverse(pts.begin(), pts.end());
            got.insert(pts);
        }
        EXPECT_EQ(got, want) << "round " << round;
    }
    GEOS_finish_r(h);
}

/* ---- shred round trip against Boost.Geometry areas ------------------------- */

typedef bg::model::d2::point_xy<double> bpt;
// The ring is a closed one by default, so its first point has to be appended again at the end.
typedef bg::model::polygon<bpt, false> bpoly; /* counter-clockwise */

/* Signed area of a closed chain: shoelace plus circular segments. */
double chain_area(const pline &pl)
{
    double a = 0;
    for (int k = 0; k < pl.num; k++) {
        const mat_cont_struc &e = pl.edge[k];
        // The first factor is cast so the product is formed in double: coordinates in the round
        // trip reach millions, and their products do not fit an int.
        a += ((double)e.e.seg.ps.x * e.e.seg.pe.y - (double)e.e.seg.pe.x * e.e.seg.ps.y) / 2;
        if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE) {
            mat_curve c = e.e.curve;
            double w, ang, sweep;
            mat__trans_curve_representation(0, &c, &w, &ang, &sweep);
            const double r = w / 2;
            // The area between chord and arc, r * r / 2 * (sweep - sin(sweep)), takes the sign of
            // the sweep, so it adds or removes area as the arc bulges. A half circle of radius
            // 1000 gives 500000 * pi, about 1570796.
            a += r * r / 2 * (sweep - sin(sweep));
        }
    }
    return a;
}

TEST(PlineChainDriver, ShredRoundTrip)
{
    std::mt19937 rng(5);
    const int n_poly = test_case_count(200, 60);
    std::vector<shape> v;
    std::vector<int> source_of, counts(n_poly);
    std::vector<double> source_area(n_poly);
    for (int p = 0; p < n_poly; p++) {
        // Cells are 200000 wide, 20 to a row, and corners lie 30000 to 79999 from the cell's
        // centre. Polygons thus stay well apart, and a chain must not mix edges of two.
        const double cx = (p % 20) * 200000.0 + 100000, cy = (p / 20) * 200000.0 + 100000;
        const int n = 3 + (int)(rng() % 20);
        std::vector<double> ang(n);
        // Corner i falls between 0.2 and 0.8 of its own slot of the turn, so the angles rise and
        // neighbouring corners stay thousands of units apart, far beyond the tolerance of 40.
        for (int i = 0; i < n; i++)
            ang[i] = 2 * M_PI * (i + 0.2 + 0.6 * (rng() % 1000) / 1000.0) / n;
        std::vector<point> pts;
        for (int i = 0; i < n; i++) {
            const double r = 30000 + rng() % 50000;
            pts.push_back({(int)lround(cx + r * cos(ang[i])), (int)lround(cy + r * sin(ang[i]))});
        }
        bpoly bp;
        for (int i = 0; i < n; i++) {
            const point a = pts[i], b = pts[(i + 1) % n];
            const bool arc = rng() % 4 == 0;
            bg::append(bp.outer(), bpt(a.x, a.y));
            if (arc) {
                /* bulging outwards: centre to the left at twice the chord */
                const double dx = b.x - a.x, dy = b.y - a.y, ch = hypot(dx, dy), R = 2 * ch;
                // For a chord of 1000 the radius is 2000 and the centre lies sqrt(4000000 -
                // 250000) = 1936 from the chord, so the arc bulges about 64.
                const double h = sqrt(R * R - ch * ch / 4);
                const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
                const point pc = {(int)lround(mx - dy / ch * h), (int)lround(my + dx / ch * h)};
                v.push_back(sh_arc(a, b, pc, false));
                const double a0 = atan2(a.y - pc.y, a.x - pc.x);
                double a1 = atan2(b.y - pc.y, b.x - pc.x);
                // atan2 jumps at the negative x axis. Raising a1 above a0 makes the samples run
                // counter-clockwise from a to b, the way the arc does.
                while (a1 < a0)
                    a1 += 2 * M_PI;
                // 199 inner points stand in for the arc; its ends are the corners appended as ring
                // points anyway.
                for (int s = 1; s < 200; s++) {
                    const double t = a0 + (a1 - a0) * s / 200;
                    bg::append(bp.outer(), bpt(pc.x + R * cos(t), pc.y + R * sin(t)));
                }
            } else {
                v.push_back(sh_seg(a.x, a.y, b.x, b.y));
            }
            // One entry per edge in v, so an edge can be traced back to its polygon after the
            // shuffle.
            source_of.push_back(p);
        }
        bg::append(bp.outer(), bpt(pts[0].x, pts[0].y));
        source_area[p] = bg::area(bp);
        counts[p] = n;
    }
    /* jitter, reversal, shuffle, then duplicates */
    for (shape &s : v) {
        for (point *q : {&s.s.seg.ps, &s.s.seg.pe}) {
            // Each end moves by up to 5 per axis, so two ends that shared a corner are at most 10
            // apart, just inside the limit for ends that meet.
            q->x += (int)(rng() % 11) - 5;
            q->y += (int)(rng() % 11) - 5;
        }
        if (rng() & 1) {
            std::swap(s.s.seg.ps, s.s.seg.pe);
            // Exchanging the ends alone would describe the other part of the circle; flipping the
            // sense as well keeps the same arc.
            if (s.type == MAT_SHAPE_CURVE)
                s.s.curve.flags ^= MAT_CURVE_CW_BIT;
        }
    }
    std::vector<int> order(v.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (int)i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<shape> in;
    std::vector<int> src;
    std::vector<int> pair_of; /* per input position: -1, or the injected pair's number */
    int pairs = 0;
    for (int i : order) {
        in.push_back(v[i]);
        // in, src and pair_of are parallel: shape, its index in v, and its pair. Each insertion
        // below has to go into all three at the same place.
        src.push_back(i);
        pair_of.push_back(-1);
    }
    const size_t n_orig = in.size();
    for (size_t i = 0; i < n_orig / 10; i++) {
        const size_t j = rng() % n_orig;
        // An edge already in a pair is skipped, so no edge has more than one copy. The loop
        // therefore makes fewer pairs than it has turns, and pairs counts the real ones.
        if (pair_of[j] >= 0)
            continue;
        shape d = in[j];
        const bool rev = i % 2 == 1;
        if (rev) {
            std::swap(d.s.seg.ps, d.s.seg.pe);
            if (d.type == MAT_SHAPE_CURVE)
                d.s.curve.flags ^= MAT_CURVE_CW_BIT;
        }
        size_t at = rng() % (in.size() + 1);
        // A reversed copy next to its original would be cancelled together with it. Inserting at j
        // or j + 1 puts it directly before or behind, so it is moved further on.
        if (rev && (at == j + 1 || at == j))
            at = (j + 3) % (in.size() + 1);
        const int source = src[j];
        in.insert(in.begin() + (long)at, d);
        src.insert(src.begin() + (long)at, source);
        pair_of.insert(pair_of.begin() + (long)at, pairs);
        // If the copy went in at or before j, the original has moved up by one. With j = 5 and at
        // = 3 it is now at 6; with at = 8 it is still at 5.
        pair_of[j < at ? j : j + 1] = pairs;
        pairs++;
    }
    /* a reversed copy right behind its original would be dropped by the clean-up */
    for (size_t i = 0; i + 1 < in.size(); i++)
        ASSERT_FALSE(pair_of[i] >= 0 && pair_of[i] == pair_of[i + 1] && in[i].type == MAT_SHAPE_SEG &&
                     pt_eq(in[i].s.seg.ps, in[i + 1].s.seg.pe))
            << i;
    Chained c(in, 40);
    ASSERT_EQ(c.st, 0);
    // Closing is a step of its own after the chaining, and the closed flags checked below depend
    // on it.
    ASSERT_EQ(mat__pline_close_set(&c.set, 0, 40), 0);
    ASSERT_EQ(c.set.num, n_poly);
    std::set<int> seen_poly;
    for (int p = 0; p < c.set.num; p++) {
        const pline &pl = c.set.pline[p];
        // From chain to input position, to index in v, to polygon. This works because the clean-up
        // drops nothing here, so ids are input positions; one edge is enough as the whole chain
        // comes from one polygon.
        const int poly = source_of[src[pl.ids[0]]];
        EXPECT_TRUE(seen_poly.insert(poly).second);
        EXPECT_EQ(pl.num, counts[poly]) << "polygon " << poly;
        EXPECT_TRUE(pl.closed) << "polygon " << poly;
        // A chain may run round the polygon either way, so the sign of its area is dropped.
        const double a = fabs(chain_area(pl));
        // 0.1 percent covers the jitter of the corners and the arcs sampled as 200 chords.
        EXPECT_NEAR(a, source_area[poly], source_area[poly] * 0.001) << "polygon " << poly;
    }
    std::map<int, int> per_pair;
    // Either member of a pair may be the one dropped, but exactly one must be, and no edge without
    // a copy may be listed.
    for (int id : c.dupl_list()) {
        ASSERT_GE(pair_of[id], 0) << id;
        per_pair[pair_of[id]]++;
    }
    EXPECT_EQ((int)per_pair.size(), pairs);
    for (auto &kv : per_pair)
        EXPECT_EQ(kv.second, 1);
}

/* ---- fuzzed invariants ------------------------------------------------------ */

std::string dump(const std::vector<shape> &v, const plines &set)
{
    std::string o = "\n";
    char b[200];
    for (const shape &x : v) {
        // All types are printed through the curve member; for a SEG the centre and flags are the
        // zeros left by sh_seg.
        snprintf(b, sizeof b, "%d (%d,%d)-(%d,%d) c(%d,%d) f%d\n", x.type, x.s.curve.ps.x, x.s.curve.ps.y, x.s.curve.pe.x,
                 x.s.curve.pe.y, x.s.curve.pc.x, x.s.curve.pc.y, x.s.curve.flags);
        o += b;
    }
    for (int p = 0; p < set.num; p++) {
        o += "pl:";
        for (int k = 0; k < set.pline[p].num; k++)
            o += " " + std::to_string(set.pline[p].ids[k]);
        o += set.pline[p].closed ? " closed\n" : "\n";
    }
    return o;
}

/* Shapes kept by the clean-up: no zero-length stroke, no SEG followed by
 * its reverse. */
int working_count(const std::vector<shape> &v)
{
    auto near = [](point a, point b) { return abs(a.x - b.x) <= 10 && abs(a.y - b.y) <= 10; };
    std::vector<bool> drop(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        if (drop[i])
            continue;
        const point a = v[i].s.seg.ps, b = v[i].s.seg.pe;
        if (near(a, b)) {
            // A curve whose ends meet is kept, since it can be a full circle; only a SEG is
            // dropped as zero-length.
            drop[i] = v[i].type == MAT_SHAPE_SEG;
            continue;
        }
        // Both strokes of the pair go at once, and the second is then skipped by the test at the
        // top of the loop. Of three strokes there, back and there again, the first two vanish and
        // the third stays.
        if (v[i].type == MAT_SHAPE_SEG && i + 1 < v.size() && v[i + 1].type == MAT_SHAPE_SEG &&
            near(a, v[i + 1].s.seg.pe) && near(b, v[i + 1].s.seg.ps))
            drop[i] = drop[i + 1] = true;
    }
    return (int)std::count(drop.begin(), drop.end(), false);
}

TEST(PlineChainDriver, FuzzedInvariants)
{
    std::mt19937 rng(3);
    const int rounds = test_case_count(1000, 150);
    for (int round = 0; round < rounds; round++) {
        std::vector<point> nodes;
        const int n_nodes = 3 + (int)(rng() % 12);
        for (int i = 0; i < n_nodes; i++)
            nodes.push_back({(int)(rng() % 5000), (int)(rng() % 5000)});
        std::vector<shape> v;
        const int n = 1 + (int)(rng() % 25);
        for (int i = 0; i < n; i++) {
            point a = nodes[rng() % n_nodes], b = nodes[rng() % n_nodes];
            // Starts move in x and ends in y, by up to 5, so edges at one node miss each other by
            // no more than 10 per axis and still count as meeting.
            a.x += (int)(rng() % 11) - 5;
            b.y += (int)(rng() % 11) - 5;
            const double dx = b.x - a.x, dy = b.y - a.y, ch = hypot(dx, dy);
            // Chords under 100 are left out, so v can be shorter than n or even empty, which is
            // handled below.
            if (ch < 100)
                continue;
            if (rng() % 4 == 0) {
                // The centre lies up to 1000 to either side of the chord, and the sense is random
                // too, so both short and long arcs occur.
                const double h = (rng() % 2000) - 1000;
                const point pc = {(int)lround((a.x + b.x) / 2.0 - dy / ch * h),
                                  (int)lround((a.y + b.y) / 2.0 + dx / ch * h)};
                v.push_back(sh_arc(a, b, pc, rng() & 1));
            } else {
                v.push_back(sh_seg(a.x, a.y, b.x, b.y));
            }
        }
        if (v.empty())
            continue;
        // 0 to 199, so exact joining alone and generous gap closing are both covered.
        const int tol = (int)(rng() % 200);
        Chained c(v, tol);
        ASSERT_EQ(c.st, 0) << "round " << round;
        std::map<int, int> where;
        check_chains(c.set, (int)v.size(), &where);
        for (int id : c.dupl_list())
            EXPECT_TRUE(id >= 0 && id < (int)v.size());
        /* every position of the working sequence is chained or listed */
        const int m = working_count(v);
        for (int id = 0; id < m; id++) {
            const std::vector<int> d = c.dupl_list();
            // Nothing may get lost: a position that is in no chain must be on the list. The dump
            // is built only when the check fails.
            EXPECT_TRUE(where.count(id) || std::find(d.begin(), d.end(), id) != d.end())
                << "round " << round << " position " << id << " of " << m << " tol " << tol << dump(v, c.set);
        }
    }
}


/* ---- the host's stop -------------------------------------------------------- */

int stop_mode = 0; /* 0 never, 1 at the frame's end, 2 at every report */
// Registered as the progress callback; the tests steer it through stop_mode. The 1e-9 lets a value
// that misses total by floating-point rounding count as the end of the frame.
void stop_cb(const char *, int, unsigned char, double value, double total, const char *, unsigned char, unsigned char,
             unsigned char, unsigned char *stop)
{
    if (stop != nullptr && (stop_mode == 2 || (stop_mode == 1 && value >= total - 1e-9)))
        *stop = 1;
}

TEST(PlineChainDriver, HostStops)
{
    // The callback is registered once per process, also when the test is repeated in the same run.
    static bool inited = false;
    if (!inited) {
        ASSERT_EQ(tov__com_progress_init(stop_cb, 0, 0, 1, 1, 100), 0);
        inited = true;
    }
    /* a closed square in input order: nothing is left for the greedy pass,
     * so the stop comes at the end of the second step and empties the set */
    std::vector<shape> sq = {sh_seg(0, 0, 1000, 0), sh_seg(1000, 0, 1000, 1000), sh_seg(1000, 1000, 0, 1000),
                             sh_seg(0, 1000, 0, 0)};
    stop_mode = 1;
    {
        // Unlike a refused input, a stop has its own status, MAT_PLINE_ERR_STOP.
        Chained c(sq, 40);
        EXPECT_EQ(c.st, MAT_PLINE_ERR_STOP);
        EXPECT_EQ(c.set.num, 0);
    }
    /* stops during the build and the greedy pass leave a set to free */
    std::vector<shape> v;
    for (int i = 0; i < 200; i++)
        v.push_back(sh_seg(i * 1000, (i % 2) * 1000, (i + 1) * 1000, ((i + 1) % 2) * 1000));
    std::mt19937 rng(1);
    std::shuffle(v.begin(), v.end(), rng);
    stop_mode = 2;
    {
        Chained c(v, 40);
        EXPECT_EQ(c.st, MAT_PLINE_ERR_STOP);
    }
    // Back to 0 for the full run below and for the tests that follow. That run gives one chain of
    // 200 edges, so the stopped runs left nothing behind that disturbs it.
    stop_mode = 0;
    Chained c(v, 40);
    EXPECT_EQ(c.st, 0);
    ASSERT_EQ(c.set.num, 1);
    EXPECT_EQ(c.set.pline[0].num, 200);
    unsigned char hit;
    tov__com_get_stop_was_hit(&hit);
}

/* ---- stretch joining ---------------------------------------------------------- */

class PlineChainStretch : public ::testing::Test {
  protected:
    // The key is registered once for the suite with the default "NO"; SetUp turns the joining on
    // before each test.
    static void SetUpTestSuite()
    {
        tov_cfg_prm prm;
        memset(&prm, 0, sizeof prm);
        prm.type = TOV_CFG_TYPE_BOOL;
        prm.name = "cut_use_join_stretch";
        prm.max_len = 16;
        prm.loc_mask = TOV_CFG_USER | TOV_CFG_DC | TOV_CFG_HOST | TOV_CFG_SYS | TOV_CFG_USER2;
        prm.def_val = "NO";
        ASSERT_EQ(tov__cfg_add_prms(&prm, 1), 0);
    }
    void SetUp() override { ASSERT_EQ(tov__cfg_set("cut_use_join_stretch", "YES", TOV_CFG_USER), 0); }
    // The setting is taken back at the same level, since PlineChainStretchOff counts on the
    // joining being off.
    void TearDown() override { tov__cfg_set("cut_use_join_stretch", NULL, TOV_CFG_USER); }
};

TEST_F(PlineChainStretch, OverlappingSegmentsMerge)
{
    std::vector<shape> v = {sh_seg(0, 0, 1000, 0), sh_seg(500, 0, 2000, 0), sh_seg(2000, 0, 3000, 0),
                            sh_seg(0, 5000, 1000, 5000), sh_seg(1500, 5000, 2000, 5000)};
    Chained c(v, 40);
    ASSERT_EQ(c.st, 0);
    // Strokes 0 to 1000, 500 to 2000 and 2000 to 3000 become one from 0 to 3000, stored in the
    // first one's place in the caller's array; the other two are listed. On the second line the
    // gap from 1000 to 1500 is far above 40, so both strokes stay.
    EXPECT_EQ(c.dupl_list(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(pt_eq(v[0].s.seg.ps, {0, 0}) && pt_eq(v[0].s.seg.pe, {3000, 0}));
    /* rebuilt along its carrier's direction, which may turn it */
    EXPECT_TRUE((pt_eq(v[4].s.seg.ps, {1500, 5000}) && pt_eq(v[4].s.seg.pe, {2000, 5000})) ||
                (pt_eq(v[4].s.seg.pe, {1500, 5000}) && pt_eq(v[4].s.seg.ps, {2000, 5000})));
    std::map<int, int> where;
    check_chains(c.set, 5, &where);
    EXPECT_EQ(where.size(), 3u); /* 0, 3 and 4; the merged pieces are listed */
}

TEST_F(PlineChainStretch, CoCircularArcsAndSenses)
{
    const double d = M_PI / 180;
    auto at = [&](double deg) { return point{(int)lround(10000 * cos(deg * d)), (int)lround(10000 * sin(deg * d))}; };
    // 0 to 90 and 60 to 180 degrees overlap and merge into 0 to 180. The next two share the circle
    // round (50000,0) but cover 0 to 90 and 180 to 270, so they do not touch and stay separate.
    std::vector<shape> v = {sh_arc(at(0), at(90), {0, 0}, false), sh_arc(at(60), at(180), {0, 0}, false),
                            sh_arc({50000 + 10000, 0}, {50000, 10000}, {50000, 0}, false),
                            sh_arc({50000, -10000}, {40000, 0}, {50000, 0}, true)};
    /* a shallow ARC stroke, flattened: it comes back as a LINE with its width */
    shape arc = sh_arc({100000 + 250, 0}, {100000 + (int)lround(250 * cos(10 * d)), (int)lround(250 * sin(10 * d))},
                       {100000, 0}, false);
    // An ARC is set up as a curve first and then given its type and width on top; the geometry
    // written by sh_arc stays in place.
    arc.type = MAT_SHAPE_ARC;
    arc.s.arc.w = MAT_W_MAKE(20, 0);
    v.push_back(arc);
    Chained c(v, 40);
    ASSERT_EQ(c.st, 0);
    EXPECT_EQ(c.dupl_list(), std::vector<int>{1});
    EXPECT_TRUE(pt_eq(v[0].s.curve.ps, at(0)));
    EXPECT_TRUE(pt_eq(v[0].s.curve.pe, at(180)));
    /* the clockwise arc comes back counter-clockwise, ends exchanged */
    EXPECT_EQ(MAT_CURVE_GET_CW(v[3].s.curve.flags), 0);
    EXPECT_TRUE(pt_eq(v[3].s.curve.ps, {40000, 0}));
    EXPECT_TRUE(pt_eq(v[3].s.curve.pe, {50000, -10000}));
    EXPECT_EQ(v[4].type, MAT_SHAPE_LINE);
    EXPECT_EQ(v[4].s.line.w, MAT_W_MAKE(20, 0));
    EXPECT_TRUE(pt_eq(v[4].s.line.seg.ps, {100250, 0}));
}

TEST_F(PlineChainStretch, ArcsOverAFullTurnAreNotGrouped)
{
    std::vector<shape> v = {sh_arc({10000, 0}, {-10000, 0}, {0, 0}, false), sh_arc({0, 10000}, {0, -10000}, {0, 0}, false),
                            sh_arc({-10000, 0}, {10000, 0}, {0, 0}, false)};
    /* 0..180, 90..270 and 180..360: the first two merge (0..270); the third
     * with the first would exceed a turn only together with the second */
    Chained c(v, 40);
    ASSERT_EQ(c.st, 0);
    std::map<int, int> where;
    check_chains(c.set, 3, &where);
    // The result may list 1, 2 or both, but never 0, which carries the merged arc.
    for (int id : c.dupl_list())
        EXPECT_TRUE(id == 1 || id == 2);
}

TEST_F(PlineChainStretch, CollinearStrokesAsGeosUnion)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(17);
    for (int round = 0; round < test_case_count(30, 8); round++) {
        std::vector<shape> v;
        /* strokes on a few horizontal and sloped lines far apart */
        const int lines = 1 + (int)(rng() % 4);
        for (int l = 0; l < lines; l++) {
            const int n = 1 + (int)(rng() % 8);
            for (int k = 0; k < n; k++) {
                const int a = (int)(rng() % 20000), b = a + 100 + (int)(rng() % 5000);
                if (l % 2 == 0)
                    v.push_back(rng() & 1 ? sh_seg(a, l * 100000, b, l * 100000) : sh_seg(b, l * 100000, a, l * 100000));
                else
                    v.push_back(sh_seg(a, l * 100000 + a, b, l * 100000 + b));
            }
        }
        std::shuffle(v.begin(), v.end(), rng);
        std::vector<GEOSGeometry *> g;
        for (const shape &s : v) {
            GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, cs, 0, s.s.seg.ps.x, s.s.seg.ps.y);
            GEOSCoordSeq_setXY_r(h, cs, 1, s.s.seg.pe.x, s.s.seg.pe.y);
            g.push_back(GEOSGeom_createLineString_r(h, cs));
        }
        GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), (unsigned)g.size());
        // The union counts doubled stretches once, so its length is the total the joining should
        // leave.
        GEOSGeometry *uni = GEOSUnaryUnion_r(h, coll);
        GEOSGeometry *merged = GEOSLineMerge_r(h, uni);
        double want;
        GEOSLength_r(h, uni, &want);
        // The number of separate runs only sets the slack of the comparison, one unit per run for
        // rounding.
        const int runs = GEOSGetNumGeometries_r(h, merged);
        GEOSGeom_destroy_r(h, merged);
        GEOSGeom_destroy_r(h, uni);
        GEOSGeom_destroy_r(h, coll);
        std::vector<shape> w = v;
        // With tolerance 0 no gap is bridged, which matches the union, where just overlapping or
        // touching strokes grow together.
        Chained c(w, 0);
        ASSERT_EQ(c.st, 0);
        double got = 0;
        const std::vector<int> d = c.dupl_list();
        // Joined strokes are longer in w, and the pieces they took in are listed, so leaving the
        // listed ones out counts each stretch once.
        for (size_t i = 0; i < w.size(); i++)
            if (std::find(d.begin(), d.end(), (int)i) == d.end())
                got += hypot(w[i].s.seg.pe.x - w[i].s.seg.ps.x, w[i].s.seg.pe.y - w[i].s.seg.ps.y);
        EXPECT_NEAR(got, want, runs + 1.0) << "round " << round;
    }
    GEOS_finish_r(h);
}

TEST(PlineChainStretchOff, CallersArrayUntouchedWithoutTheKey)
{
    // With the key on, the two overlapping strokes would be merged and the clockwise arc turned,
    // so both would show up as changed bytes.
    std::vector<shape> v = {sh_seg(0, 0, 1000, 0), sh_seg(500, 0, 2000, 0), sh_arc({1000, 5000}, {0, 6000}, {0, 5000}, true)};
    const std::vector<shape> before = v;
    Chained c(v, 40);
    ASSERT_EQ(c.st, 0);
    EXPECT_EQ(memcmp(v.data(), before.data(), v.size() * sizeof(shape)), 0);
}

} // namespace
