/* Editing plines (sets, copies, reversal, joining, cutting) and splitting a
 * pline at its self-crossings, against GEOS. */
#include <gtest/gtest.h>

#include <geos_c.h>
#include <math.h>
#include <stdarg.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mat/path/mat_pline.h"
#include "mat/path/mat_pline_int.h"
#include "mat/path/pline_test_util.h"
#include "support/case_count.h"
#include "support/log_recorder.h"

namespace {

// Checks the editing and splitting of plines through their results, the log records they leave and
// the number of live memory blocks. Each test builds plines with pt_path, runs module calls on
// them, frees what it still owns and then compares live_blocks() with base, so a leak or a double
// release shows up as a changed count. Small hand-made shapes pin down exact points and ids,
// random walks are compared with GEOS, and the last two tests feed in damaged records and bad
// arguments. SetUp must run a crossing split before it reads base, since work lists built at first
// use would otherwise look like leaks.
class PlineEdit : public ::testing::Test {
  protected:
    // Block count taken after the warm-up split and the release of its pieces; a test that has
    // freed everything it owns must come back to exactly this number.
    int base = 0;
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        /* the module's work lists are built at first use */
        pline warm = pt_path({{0, 0}, {10000, 10000}, {10000, 0}, {0, 10000}});
        plines pieces;
        // The warm-up path crosses itself at (5000, 5000), so the call has a crossing to work on.
        // The path itself is not freed here: the split takes over its storage, and freeing the
        // pieces releases it.
        mat__pline_split_self_inter(&warm, 0, nullptr, &pieces);
        mat__pline_free_set(&pieces);
        base = live_blocks();
    }
};

// Reads the end point through the seg member even when the edge is an arc, as in CopyAndReverse,
// so it relies on both edge kinds keeping ps and pe in the same place. The pline must have at
// least one edge.
static point first_pt(const pline &pl) { return pl.edge[0].e.seg.ps; }
static point last_pt(const pline &pl) { return pl.edge[pl.num - 1].e.seg.pe; }

// A pline added to a set hands its storage over: neither pl nor other is freed here, and freeing
// the set alone must bring the block count back to base.
TEST_F(PlineEdit, SetAddShrinksAndCompactDropsEmpty)
{
    pline pl = pt_path({{0, 0}, {1000, 0}, {1000, 1000}});
    /* 150 spare slots: shrunk to the edge count */
    ASSERT_EQ(mat_pline_reserve(&pl, 152, 152), 0);
    // Proves that there is spare room to give back; without it the n_alloc check after the add
    // could pass with no shrinking at all.
    ASSERT_GT(pl.n_alloc - pl.num, 100);
    plines set;
    mat_pline_set_init(&set);
    ASSERT_EQ(mat_pline_set_add(&pl, &set), 0);
    EXPECT_EQ(set.pline[0].n_alloc, 2);
    EXPECT_EQ(set.pline[0].id_alloc, 2);
    EXPECT_EQ(set.pline[0].ids[1], 1);
    // An empty pline is accepted by the add and takes a slot between two filled ones, which gives
    // the compaction a hole to close.
    pline empty;
    mat__pline_init(&empty);
    ASSERT_EQ(mat_pline_set_add(&empty, &set), 0);
    pline other = pt_path({{5, 5}, {5000, 5}});
    ASSERT_EQ(mat_pline_set_add(&other, &set), 0);
    ASSERT_EQ(mat_pline_set_compact(&set), 0);
    // Three slots become two: other moves from slot 2 to slot 1, and the order of the filled
    // plines is kept. The vacated slot 2 must have its edge pointer cleared, or two slots would
    // refer to the same storage.
    ASSERT_EQ(set.num, 2);
    EXPECT_EQ(set.pline[1].edge[0].e.seg.pe.x, 5000);
    EXPECT_EQ(set.pline[2].edge, nullptr);
    ASSERT_EQ(mat__pline_free_set(&set), 0);
    EXPECT_EQ(live_blocks(), base);
}

// The copy has arrays of its own: c is reversed and freed apart from pl, and both releases are
// needed to reach the base count.
TEST_F(PlineEdit, CopyAndReverse)
{
    pline pl;
    mat__pline_init(&pl);
    // The segment ends where the arc starts, at (10000, 0), so the pline is continuous before the
    // copy. The arc is built with its last argument false and has to read as clockwise once
    // reversed.
    mat_cont_struc s = pt_seg(0, 0, 10000, 0), a = pt_arc({10000, 0}, {10000, 10000}, {10000, 5000}, false);
    mat__pline_add_edge(&pl, &s, 4);
    mat__pline_add_edge(&pl, &a, 5);
    pl.closed = 1;
    pl.finished = 1;
    pline c;
    ASSERT_EQ(mat_pline_copy(&pl, &c), 0);
    EXPECT_EQ(c.num, 2);
    EXPECT_EQ(c.closed, 1);
    EXPECT_EQ(c.finished, 1);
    EXPECT_EQ(memcmp(c.edge, pl.edge, 2 * sizeof(mat_cont_struc)), 0);
    ASSERT_EQ(mat_pline_reverse(&c), 0);
    // Ids travel with their edges: 4, 5 becomes 5, 4. Each edge must also have its own ends
    // swapped, which is what the end point and continuity checks establish.
    EXPECT_EQ(c.ids[0], 5);
    EXPECT_EQ(c.ids[1], 4);
    EXPECT_TRUE(pt_eq(first_pt(c), {10000, 10000}));
    EXPECT_TRUE(pt_eq(last_pt(c), {0, 0}));
    EXPECT_EQ(MAT_CURVE_GET_CW(c.edge[0].e.curve.flags), 1);
    EXPECT_TRUE(pt_continuous(c));
    mat_pline_free(&c);
    mat_pline_free(&pl);
    EXPECT_EQ(live_blocks(), base);
}

// Merging changes the first pline and leaves the second with the caller, so both are freed after
// each successful merge.
TEST_F(PlineEdit, MergeOrderOfEnds)
{
    /* p1 A..B, p2 C..D meeting at both ends: joined at A and D */
    pline p1 = pt_path({{0, 0}, {10000, 0}, {10000, 10000}});
    // C is (5, 3) away from B and D is (3, -4) away from A, so both pairs of ends are near enough
    // to join and the choice between them is what gets tested.
    pline p2 = pt_path({{10005, 10003}, {0, 10000}, {3, -4}});
    ASSERT_EQ(mat_pline_merge(&p1, &p2), 0);
    ASSERT_EQ(p1.num, 4);
    // With D joined to A the result runs through p2 and then p1, so it starts at C. C keeps its
    // exact coordinates because the B to C gap is not closed by the merge.
    EXPECT_TRUE(pt_eq(first_pt(p1), {10005, 10003}));
    // D (3, -4) and A (0, 0) give (1.5, -2), stored as the whole-number point (1, -2). Both edges
    // at the joint must get that same point for the pline to be continuous.
    EXPECT_TRUE(pt_eq(p1.edge[1].e.seg.pe, {1, -2})); /* A and D met at their midpoint */
    EXPECT_TRUE(pt_continuous(p1));
    mat_pline_free(&p1);
    mat_pline_free(&p2);

    // In the second and third rows b has to be walked backwards. For start to start, (0, 3000) to
    // (0, 0) is put in front of a, so the result starts at (0, 3000) and still ends at (1000, 0).
    struct {
        std::vector<point> a, b;
        point first, last;
    } cases[] = {
        {{{0, 0}, {1000, 0}}, {{1000, 0}, {2000, 0}}, {0, 0}, {2000, 0}},       /* end to start */
        {{{0, 0}, {1000, 0}}, {{2000, 0}, {1000, 0}}, {0, 0}, {2000, 0}},       /* end to end */
        {{{0, 0}, {1000, 0}}, {{0, 0}, {0, 3000}}, {0, 3000}, {1000, 0}},       /* start to start */
    };
    for (auto &c : cases) {
        pline a = pt_path(c.a), b = pt_path(c.b);
        ASSERT_EQ(mat_pline_merge(&a, &b), 0);
        EXPECT_TRUE(pt_eq(first_pt(a), c.first));
        EXPECT_TRUE(pt_eq(last_pt(a), c.last));
        EXPECT_TRUE(pt_continuous(a));
        // b keeps its edge after being merged, so its edges are copied into a rather than moved.
        EXPECT_EQ(b.num, 1);
        mat_pline_free(&a);
        mat_pline_free(&b);
    }
    pline a = pt_path({{0, 0}, {1000, 0}}), far = pt_path({{5000, 5000}, {6000, 5000}});
    log_recorder::clear();
    // No end of far lies near an end of a, so the merge fails with an error and one log record
    // instead of bridging the gap.
    EXPECT_EQ(mat_pline_merge(&a, &far), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_recorder::count_check("1!=1"), 1);
    pline none;
    mat__pline_init(&none);
    // Merging into an empty pline needs no matching ends; it yields a copy of the other one, and
    // far must still be freed separately.
    ASSERT_EQ(mat_pline_merge(&none, &far), 0);
    EXPECT_EQ(none.num, 1);
    mat_pline_free(&a);
    mat_pline_free(&far);
    mat_pline_free(&none);
    EXPECT_EQ(live_blocks(), base);
}

// Covers an edge given the wrong way round and an edge too short to keep.
TEST_F(PlineEdit, PrependTurnsTheEdge)
{
    pline pl = pt_path({{0, 0}, {1000, 0}});
    /* its start, not its end, touches the first point: turned */
    mat_cont_struc e = pt_seg(4, 2, -3000, 0);
    ASSERT_EQ(mat_pline_prepend_edge(&e, &pl, 9), 0);
    ASSERT_EQ(pl.num, 2);
    EXPECT_EQ(pl.ids[0], 9);
    EXPECT_EQ(pl.ids[1], 0);
    EXPECT_TRUE(pt_eq(first_pt(pl), {-3000, 0}));
    // The joint is the midpoint of the edge's touching end (4, 2) and the old first point (0, 0).
    // The old first edge must be moved to (2, 1) as well.
    EXPECT_TRUE(pt_eq(pl.edge[0].e.seg.pe, {2, 1}));
    EXPECT_TRUE(pt_continuous(pl));
    // The ends are just 9 and 5 units apart. Such an edge is dropped and the call still returns 0,
    // so a caller can't take success to mean that the edge count grew.
    mat_cont_struc tiny = pt_seg(-3000, 0, -2991, 5);
    ASSERT_EQ(mat_pline_prepend_edge(&tiny, &pl, 10), 0);
    EXPECT_EQ(pl.num, 2);
    mat_pline_free(&pl);
    EXPECT_EQ(live_blocks(), base);
}

// A cut writes a new pline and leaves its source as it was, so pl can be cut three times and each
// result is freed on its own.
TEST_F(PlineEdit, CutBeforeAndAfter)
{
    pline pl = pt_path({{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}});
    const point at = {10003, 4000}; /* projects to (10000, 4000) on edge 1 */
    pline after, before;
    // The third argument picks the side to keep, 1 for the part after the point and 0 for the part
    // before it; the fourth is the number of the edge being cut.
    ASSERT_EQ(mat_pline_cut(&at, &pl, 1, 1, &after), 0);
    ASSERT_EQ(mat_pline_cut(&at, &pl, 0, 1, &before), 0);
    ASSERT_EQ(after.num, 2);
    EXPECT_TRUE(pt_eq(first_pt(after), {10000, 4000}));
    // The shortened edge keeps the id of the edge it came from: the rest of edge 1 has id 1,
    // followed by the whole of edge 2.
    EXPECT_EQ(after.ids[0], 1);
    EXPECT_EQ(after.ids[1], 2);
    // Edge 0 whole, then edge 1 shortened to run from (10000, 0) to (10000, 4000).
    ASSERT_EQ(before.num, 2);
    EXPECT_TRUE(pt_eq(last_pt(before), {10000, 4000}));
    pline whole;
    // A null point means no trimming: everything from edge 0 onwards is taken, which here is the
    // whole pline.
    ASSERT_EQ(mat_pline_cut(nullptr, &pl, 1, 0, &whole), 0);
    EXPECT_EQ(whole.num, 3);
    mat_pline_free(&after);
    mat_pline_free(&before);
    mat_pline_free(&whole);
    mat_pline_free(&pl);

    /* a piece of an arc with a chord of 400 units or less comes back as a
     * segment with the same ends */
    pline arc;
    mat__pline_init(&arc);
    mat_cont_struc q = pt_arc({10000, 0}, {0, 10000}, {0, 0}, false);
    ASSERT_EQ(mat__pline_add_edge(&arc, &q, 3), 0);
    // Almost on the circle of radius 10000, with a chord of about 297 units to the arc's end at
    // (0, 10000). The part after it therefore turns into a segment, while the long part before it
    // stays a curve.
    const point near_end = {297, 9996};
    pline piece;
    ASSERT_EQ(mat_pline_cut(&near_end, &arc, 1, 0, &piece), 0);
    ASSERT_EQ(piece.num, 1);
    EXPECT_EQ(MAT_REC_TYPE(&piece.edge[0]), MAT_CONT_TYPE_SEG);
    EXPECT_TRUE(pt_eq(last_pt(piece), {0, 10000}));
    EXPECT_EQ(piece.ids[0], 3);
    pline big;
    ASSERT_EQ(mat_pline_cut(&near_end, &arc, 0, 0, &big), 0);
    ASSERT_EQ(big.num, 1);
    EXPECT_EQ(MAT_REC_TYPE(&big.edge[0]), MAT_CONT_TYPE_CURVE);
    mat_pline_free(&piece);
    mat_pline_free(&big);
    mat_pline_free(&arc);
    EXPECT_EQ(live_blocks(), base);
}

/* ---- splitting ---- */

TEST_F(PlineEdit, FigureEightGivesTwoLoops)
{
    pline pl = pt_path({{0, 0}, {10000, 10000}, {10000, 0}, {0, 10000}, {0, 0}});
    plines pieces;
    ASSERT_EQ(mat__pline_split_self_inter(&pl, 0, nullptr, &pieces), 0);
    ASSERT_EQ(pieces.num, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(pl_coincide(&pieces.pline[i].edge[0].e.seg.ps,
                                &pieces.pline[i].edge[pieces.pline[i].num - 1].e.seg.pe));
        EXPECT_TRUE(pt_continuous(pieces.pline[i]));
    }
    EXPECT_TRUE(pt_eq(first_pt(pieces.pline[1]), {5000, 5000}));
    ASSERT_EQ(mat__pline_free_set(&pieces), 0);
    EXPECT_EQ(live_blocks(), base);
}

// The last edge ends at (5000, 0), on edge 0. Taking out the loop leaves just the single edge (0,
// 0) to (5000, 0), which is dropped, so the loop is found in slot 0, where the rest would normally
// be.
TEST_F(PlineEdit, KinkLoopWithOneEdgeRestKeepsTheLoop)
{
    pline pl = pt_path({{0, 0}, {10000, 0}, {10000, 1000}, {5000, 0}});
    plines pieces;
    ASSERT_EQ(mat__pline_split_self_inter(&pl, 0, nullptr, &pieces), 0);
    ASSERT_EQ(pieces.num, 1);
    EXPECT_TRUE(pt_eq(first_pt(pieces.pline[0]), {5000, 0}));
    EXPECT_TRUE(pt_eq(last_pt(pieces.pline[0]), {5000, 0}));
    EXPECT_EQ(pieces.pline[0].num, 3);
    ASSERT_EQ(mat__pline_free_set(&pieces), 0);
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(PlineEdit, ClosedOrSimplePlinesStayWhole)
{
    pline eight = pt_path({{0, 0}, {10000, 10000}, {10000, 0}, {0, 10000}, {0, 0}});
    // The same figure eight as above, but the closed flag alone keeps it in one piece with all
    // four edges, crossing included.
    eight.closed = 1;
    plines pieces;
    ASSERT_EQ(mat__pline_split_self_inter(&eight, 0, nullptr, &pieces), 0);
    ASSERT_EQ(pieces.num, 1);
    EXPECT_EQ(pieces.pline[0].num, 4);
    mat__pline_free_set(&pieces);

    // Not flagged closed, yet its start and end are the same point. That meeting must not count as
    // a self-crossing.
    pline square = pt_path({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}, {0, 0}});
    ASSERT_EQ(mat__pline_split_self_inter(&square, 0, nullptr, &pieces), 0);
    ASSERT_EQ(pieces.num, 1);
    EXPECT_EQ(pieces.pline[0].num, 4);
    mat__pline_free_set(&pieces);

    /* two separate loops: the first loop, and a rest that keeps the second */
    pline two = pt_path({{0, 0}, {10000, 0}, {10000, 1000}, {9000, -1000}, {20000, -1000}, {20000, 0},
                         {19000, -2000}, {30000, -2000}});
    // The edge from (10000, 1000) to (9000, -1000) crosses edge 0 at (9500, 0), which cuts out a
    // loop of three edges. The rest goes through (9500, 0) and keeps six edges, so one call
    // doesn't promise pieces free of crossings.
    ASSERT_EQ(mat__pline_split_self_inter(&two, 0, nullptr, &pieces), 0);
    ASSERT_EQ(pieces.num, 2);
    EXPECT_EQ(pieces.pline[0].finished, 1);
    EXPECT_TRUE(pt_eq(first_pt(pieces.pline[0]), {0, 0}));
    EXPECT_TRUE(pt_eq(last_pt(pieces.pline[0]), {30000, -2000}));
    EXPECT_EQ(pieces.pline[0].num, 6); /* still crossing itself near x = 19500 */
    EXPECT_EQ(pieces.pline[1].num, 3);

    plines into;
    // The set is initialised first because this variant adds to a set the caller already has. It
    // marks both pieces with split_piece, the rest as well as the loop.
    mat_pline_set_init(&into);
    pline eight2 = pt_path({{0, 0}, {10000, 10000}, {10000, 0}, {0, 10000}, {0, 0}});
    ASSERT_EQ(mat_pline_split_into_set(&into, &eight2, 0), 0);
    ASSERT_EQ(into.num, 2);
    EXPECT_EQ(into.pline[0].split_piece, 1);
    EXPECT_EQ(into.pline[1].split_piece, 1);
    mat__pline_free_set(&into);
    mat__pline_free_set(&pieces);
    EXPECT_EQ(live_blocks(), base);
}

/* ---- random self-crossing plines against GEOS ---- */

static void geos_quiet(const char *, ...) {}

// Owns one GEOS context for a test. Geometries made with h must be destroyed before this object
// goes out of scope, as the destructor ends the context.
struct GeosH {
    GEOSContextHandle_t h = GEOS_init_r();
    GeosH()
    {
        GEOSContext_setNoticeHandler_r(h, geos_quiet);
        GEOSContext_setErrorHandler_r(h, geos_quiet);
    }
    ~GeosH() { GEOS_finish_r(h); }
    // The line string takes ownership of the coordinate sequence, so the caller destroys just the
    // returned geometry.
    GEOSGeometry *line(const std::vector<point> &pts)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size(), 2);
        for (size_t i = 0; i < pts.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, (unsigned)i, pts[i].x, pts[i].y);
        return GEOSGeom_createLineString_r(h, s);
    }
};

// Gives num + 1 points, or none for an empty pline. It takes the start of the first edge and then
// the end of each edge, so a gap between edges would not show here; pt_continuous has to check
// that separately.
static std::vector<point> vertices(const pline &pl)
{
    std::vector<point> v;
    if (pl.num > 0)
        v.push_back(pl.edge[0].e.seg.ps);
    for (int i = 0; i < pl.num; i++)
        v.push_back(pl.edge[i].e.seg.pe);
    return v;
}

// Sign of the cross product of ab and ac: 1 if c lies to the left of a to b, -1 to the right, 0 on
// the line. For (0,0), (10,0), (5,5) it is 10 * 5 - 0 = 50, so 1. Differences are widened before
// subtracting and products use 128 bits, so nothing overflows or rounds.
static int orient(point a, point b, point c)
{
    const __int128 v = (__int128)((long long)b.x - a.x) * ((long long)c.y - a.y) -
                       (__int128)((long long)b.y - a.y) * ((long long)c.x - a.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

/* Pairs of non-consecutive segments that meet (exact orientation tests). */
static int count_crossings(const std::vector<point> &v)
{
    int n = 0;
    const int m = (int)v.size() - 1;
    // j starts at i + 2 because neighbouring segments share a vertex and would otherwise be
    // counted as meeting.
    for (int i = 0; i < m; i++)
        for (int j = i + 2; j < m; j++) {
            // In a path that returns to its start, the first and last segments are neighbours too.
            if (i == 0 && j == m - 1 && pt_eq(v[0], v[m]))
                continue;
            const int o1 = orient(v[i], v[i + 1], v[j]), o2 = orient(v[i], v[i + 1], v[j + 1]);
            const int o3 = orient(v[j], v[j + 1], v[i]), o4 = orient(v[j], v[j + 1], v[i + 1]);
            // Each segment's ends must lie on opposite sides of the other one or on its line, so
            // touching counts. A crossing exactly through a vertex is counted for both segments
            // that share it, which can push the count up. Pairs on one common line are left out.
            n += o1 * o2 <= 0 && o3 * o4 <= 0 && !(o1 == 0 && o2 == 0);
        }
    return n;
}

// Compares splits of random walks with the exact crossing count and with distances and simplicity
// from GEOS. The seed is fixed, so a failing case number can be run again.
TEST_F(PlineEdit, RandomSelfCrossingPlinesAgainstGeos)
{
    GeosH g;
    std::mt19937 rng(60115);
    const int cases = test_case_count(500, 60);
    int one_crossing_cases = 0;
    for (int k = 0; k < cases; k++) {
        // Between 50 and 500 steps.
        const int n = 50 + (int)(rng() % 451);
        /* a walk of long steps turning by up to 100 degrees */
        std::vector<point> pts = {{0, 0}};
        double dir = 0;
        std::uniform_real_distribution<double> turn(-1.75, 1.75), step(2000, 20000);
        const int few = k % 5 == 0; /* some walks turn little, for few crossings */
        for (int i = 0; i < n; i++) {
            // Dividing by 8 limits each turn to about 12.5 degrees, so the walk bends gently and
            // seldom meets itself.
            dir += few ? turn(rng) / 8 : turn(rng);
            const double s = step(rng);
            point p = {pts.back().x + mat_round(s * cos(dir)), pts.back().y + mat_round(s * sin(dir))};
            pts.push_back(p);
        }
        if (few && k % 10 == 0) { /* one loop: come back across the start */
            // The fourth segment crosses the first near x = 54286 and nothing else meets, so there
            // is exactly one crossing. As k = 0 takes this path, the one-crossing checks don't
            // depend on the luck of the walks.
            pts = {{0, 0}, {100000, 0}, {100000, 30000}, {50000, 30000}, {60000, -40000}, {60000, -90000}};
        }
        const int crossings = count_crossings(pts);
        // Nothing to split; skipped before the pline is built, so there is nothing to free.
        if (crossings == 0)
            continue;
        pline pl = pt_path(pts);
        // Six points can only be the fixed loop, as a walk has at least 51. Steps are 2000 units
        // or longer, so pt_path must keep every edge.
        ASSERT_EQ(pl.num, n > 0 && pts.size() == 6 ? 5 : n);
        GEOSGeometry *in = g.line(pts);
        plines pieces;
        ASSERT_EQ(mat__pline_split_self_inter(&pl, 0, nullptr, &pieces), 0) << "case " << k;
        EXPECT_GE(pieces.num, 1);
        // One loop per crossing plus the rest is the most that a split may give.
        EXPECT_LE(pieces.num, crossings + 1) << "case " << k;
        for (int i = 0; i < pieces.num; i++) {
            const pline &pc = pieces.pline[i];
            ASSERT_GT(pc.num, 0) << "case " << k << " piece " << i;
            EXPECT_TRUE(pt_continuous(pc)) << "case " << k << " piece " << i;
            const std::vector<point> v = vertices(pc);
            // Slot 0 normally holds the rest, which may be open, so just the later pieces have to
            // be loops.
            if (i > 0) { /* a loop: its ends coincide (an edge shorter than
                          * that at either end of a cut is not kept) */
                EXPECT_TRUE(pl_coincide(&v.front(), &v.back())) << "case " << k << " piece " << i;
            }
            for (const point &q : v) {
                GEOSGeometry *gp = GEOSGeom_createPointFromXY_r(g.h, q.x, q.y);
                // Starts far too large, so a distance call that fails and leaves d alone also
                // fails the check below.
                double d = 1e9;
                GEOSDistance_r(g.h, gp, in, &d);
                // Crossing points are rounded to whole units and so may lie slightly off the input
                // line; a small distance is allowed for that.
                EXPECT_LE(d, 2.0) << "case " << k << " piece " << i;
                GEOSGeom_destroy_r(g.h, gp);
            }
            // With one crossing and both pieces kept, neither piece may still cross itself. With
            // more crossings this can't be asked, since the rest may keep some.
            if (crossings == 1 && pieces.num == 2) {
                GEOSGeometry *gl = g.line(v);
                // Compared with 1 rather than tested for non-zero, because GEOS returns 2 when the
                // test itself fails.
                EXPECT_EQ(GEOSisSimple_r(g.h, gl), 1) << "case " << k << " piece " << i;
                GEOSGeom_destroy_r(g.h, gl);
            }
        }
        one_crossing_cases += crossings == 1 && pieces.num == 2;
        GEOSGeom_destroy_r(g.h, in);
        mat__pline_free_set(&pieces);
        // Stops at the first bad walk, so one fault doesn't flood the output with hundreds of
        // messages.
        if (HasFailure())
            return;
    }
    // Makes sure the simplicity check above really ran at least once.
    EXPECT_GT(one_crossing_cases, 0);
    EXPECT_EQ(live_blocks(), base);
}

/* ---- damaged records at the door ---- */

TEST_F(PlineEdit, DamagedPlinesAndSetsAreRefused)
{
    // The damaged entries are plain struct copies that share this pline's arrays. A refused call
    // that freed or wrote through them would harm good as well, so good is freed once, at the very
    // end.
    pline good = pt_path({{0, 0}, {1000, 0}, {1000, 1000}});
    std::vector<pline> damaged;
    damaged.push_back(good);
    damaged.back().num = good.n_alloc + 1; /* more edges than room */
    damaged.push_back(good);
    damaged.back().id_num = good.id_alloc + 5; /* more ids than room */
    damaged.push_back(good);
    damaged.back().ids = nullptr; /* room without an array */
    damaged.push_back(good);
    damaged.back().num = -2;
    pline out;
    plines set;
    mat_pline_set_init(&set);
    // Both bad sets pair a null array with a non-zero count.
    plines bad_set = {nullptr, 0, 3};
    plines over = {nullptr, 4, 0};
    pline_int rels{};
    int ok, rem;
    p_index ind;
    for (pline &d : damaged) {
        // Snapshot of the damaged record, compared byte for byte after each call to show that a
        // refusal doesn't repair, reset or partly edit it.
        const pline before = d;
        std::function<int()> calls[] = {
            [&] { return mat_pline_free(&d); },
            [&] { return mat_pline_copy(&d, &out); },
            [&] { return mat_pline_reverse(&d); },
            [&] { return mat_pline_set_add(&d, &set); },
            [&] { return mat_pline_append_pline(&good, &d); },
            [&] { return mat_pline_merge(&d, &good); },
            [&] { return mat_pline_cut(nullptr, &d, 1, 0, &out); },
            [&] { return mat_pline_close_one(&d, 40, 1, &ok); },
            [&] { return mat__pline_split_self_inter(&d, 0, nullptr, &set); },
            [&] { return mat_pline_split_into_set(&set, &d, 0); },
        };
        for (auto &call : calls) {
            log_recorder::clear();
            EXPECT_EQ(call(), MAT_PLINE_ERR_CHECK);
            // Exactly one record: the call must return at the first failed check instead of going
            // on and reporting more.
            EXPECT_EQ(log_recorder::checks().size(), 1u);
            EXPECT_EQ(memcmp(&before, &d, sizeof d), 0);
        }
    }
    for (plines *bad : {&bad_set, &over}) {
        std::function<int()> calls[] = {
            [&] { return mat__pline_free_set(bad); },
            [&] { return mat__pline_close_set(bad, 0, 40); },
            [&] { return mat__pline_close_set_by_mode(bad, 1, 40); },
            [&] { return mat_pline_set_compact(bad); },
            [&] { return mat_pline_set_add(&good, bad); },
            [&] { return mat_pline_find_intersections(bad, 0, &rels); },
            [&] { return mat_pline_edge_index_build(bad, 0, 0, &ind); },
            [&] { return mat_pline_split_once(bad, 0, &rels, &rem); },
        };
        for (auto &call : calls) {
            log_recorder::clear();
            EXPECT_EQ(call(), MAT_PLINE_ERR_CHECK);
            EXPECT_EQ(log_recorder::count_check(PL_SET_DOOR_TEXT), 1);
            EXPECT_EQ(log_recorder::checks().size(), 1u);
        }
    }
    // None of the refused calls may have left a piece or an entry in the good set.
    EXPECT_EQ(set.num, 0);
    mat_pline_free(&good);
    EXPECT_EQ(live_blocks(), base);
}

/* ---- errors ---- */

TEST_F(PlineEdit, InvalidArgumentsGiveOneRecord)
{
    pline pl = pt_path({{0, 0}, {1000, 0}, {1000, 1000}});
    pline out;
    plines set;
    mat_pline_set_init(&set);
    pline_int rels{};
    int rem;
    mat_cont_struc e = pt_seg(0, 0, 1000, 0), res;
    point p = {0, 0};
    pline far = pt_path({{5000, 5000}, {6000, 5000}});
    // Edges 0 and 2 are parallel, at y = 0 and y = 1000, so cutting a loop between them finds no
    // intersection point and the ip.num check fails.
    pline zig = pt_path({{0, 0}, {1000, 0}, {1000, 1000}, {2000, 1000}});
    pline empty;
    mat__pline_init(&empty);
    // The check texts are the conditions after macro expansion and contain parameter names, so
    // renaming a parameter in the module breaks a row. Pointer checks ask for a value above 1000,
    // which is why (point *)8 is refused although it isn't null; mat_pline_cut accepts a null
    // point but not that one.
    struct {
        std::function<int()> call;
        std::string check;
    } cases[] = {
        {[&] { return mat_pline_set_add(nullptr, &set); }, "((unsigned int)(pline) > 1000)"},
        {[&] { return mat_pline_set_add(&pl, nullptr); }, "((unsigned int)(plines) > 1000)"},
        {[&] { return mat_pline_set_compact(nullptr); }, "((unsigned int)(plines) > 1000)"},
        {[&] { return mat_pline_copy(nullptr, &out); }, "((unsigned int)(src) > 1000)"},
        {[&] { return mat_pline_copy(&pl, nullptr); }, "((unsigned int)(dst) > 1000)"},
        {[&] { return mat_pline_reverse(nullptr); }, "((unsigned int)(pline) > 1000)"},
        {[&] { return mat_pline_append_pline(nullptr, &pl); }, "((unsigned int)(p1) > 1000)"},
        {[&] { return mat_pline_append_pline(&pl, &empty); }, "p1->num > 0 && p2->num > 0"},
        {[&] { return mat_pline_append_pline(&pl, &far); },
         "( (((&pe))->x >= ((&ps))->x - (EXACT_COINCIDENCE) ) && (((&pe))->x <= ((&ps))->x + (EXACT_COINCIDENCE) ) "
         "&& (((&pe))->y >= ((&ps))->y - (EXACT_COINCIDENCE) ) && (((&pe))->y <= ((&ps))->y + (EXACT_COINCIDENCE) "
         ") )"},
        {[&] { return mat_pline_merge(&pl, nullptr); }, "((unsigned int)(p2) > 1000)"},
        {[&] { return mat_pline_prepend_edge(nullptr, &pl, 0); }, "((unsigned int)(new_cont) > 1000)"},
        {[&] { return mat_pline_prepend_edge(&e, nullptr, 0); }, "((unsigned int)(pline) > 1000)"},
        {[&] { return mat_pline_trim_edge_at(&res, &e, nullptr, 0); }, "((unsigned int)(pt) > 1000)"},
        {[&] { return mat_pline_cut((point *)8, &pl, 1, 0, &out); }, "pt == ((void *)0) || ((unsigned int)(pt) > 1000)"},
        {[&] { return mat_pline_cut(&p, &pl, 1, 3, &out); }, "v >= 0 && v < pl->num"},
        {[&] { return mat_pline_cut(&p, &pl, 1, 0, nullptr); }, "((unsigned int)(pl_out_p) > 1000)"},
        {[&] { return mat_pline_cut_loop(0, &pl, 0, &out, &out); }, "min_v_num != max_v_num"},
        {[&] { return mat_pline_cut_loop(0, &pl, 5, &out, &out); }, "max_v_num >= 0 && max_v_num < pline->num"},
        {[&] { return mat_pline_cut_loop(0, &zig, 2, &out, &out); }, "ip.num > 0"},
        {[&] { return mat_pline_split_once(&set, 0, nullptr, &rem); }, "((unsigned int)(work) > 1000)"},
        {[&] { return mat__pline_split_self_inter(&pl, 0, (pline_int *)8, &set); },
         "((unsigned int)(pline_int_in) > 1000)"},
        {[&] { return mat__pline_split_self_inter(&pl, 0, &rels, nullptr); }, "((unsigned int)(plines) > 1000)"},
        {[&] { return mat_pline_split_into_set(nullptr, &pl, 0); }, "((unsigned int)(plines) > 1000)"},
    };
    for (auto &c : cases) {
        log_recorder::clear();
        EXPECT_EQ(c.call(), MAT_PLINE_ERR_CHECK) << c.check;
        EXPECT_EQ(log_recorder::checks().size(), 1u) << c.check;
        EXPECT_EQ(log_recorder::count_check(c.check), 1) << c.check;
    }
    // Refused calls don't take over storage, so pl still belongs to the test even after being
    // passed to the add and split calls.
    mat_pline_free(&pl);
    mat_pline_free(&far);
    mat_pline_free(&zig);
    EXPECT_EQ(live_blocks(), base);
}

} // namespace
