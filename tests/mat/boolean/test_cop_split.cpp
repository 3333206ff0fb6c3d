/* Splitting edges: segments and arcs at one and two points, points at the
 * ends, arc pieces that become segments, the box index of a split graph,
 * the new-edge list's limit, the kit's pass-through on a caller's own
 * graph and pool, and segments cut in place against the copies' way. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/boolean/cop_step_util.h"
#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_cop_step.h"
#include "support/log_recorder.h"
#include "tov/tov_2d.h"

namespace {

// Cuts edges in small graphs and checks the pieces. A test resets the engine's shared graphs, adds
// an edge with graph_add, which returns its record number, and passes that number with a point to
// a split call. The old record keeps the part up to the cut, and the number of the new record is
// appended to new_edges at num. The last test replays random cuts in two split modes and compares
// the resulting graphs byte for byte.
local_edges_control *pool() { return &mat_cop_eng()->pool; }

TEST(CopSplit, SegmentAtOnePoint)
{
    reset_engine_graphs();
    g_cont *g = &mat_cop_eng()->g_c2;
    const int e = graph_add(g, seg_edge(0, 0, 10, 4));
    // The two ends now carry different values, OUT at the start and IN at the end, so the checks
    // can tell which piece inherits which.
    mat_cop_set_bv2(edge_at(e), MAT_COP_BV_IN);
    int new_edges[10], num = 0;
    const dpt p = {5, 2};
    ASSERT_EQ(mat_cop_split_edge(e, &p, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
    ASSERT_EQ(num, 1);
    const int n = new_edges[0];
    EXPECT_EQ(g->num, 2);
    EXPECT_EQ(g->last, n);
    const local_edge *a = edge_at(e), *b = edge_at(n);
    // The first piece stays in record e with its old start; the new record runs from the cut to
    // the old end.
    EXPECT_EQ(a->curve.pe.x, 5);
    EXPECT_EQ(a->curve.pe.y, 2);
    EXPECT_EQ(b->curve.ps.x, 5);
    EXPECT_EQ(b->curve.pe.x, 10);
    EXPECT_EQ(mat_cop_bv1(a), MAT_COP_BV_OUT);
    // Both ends that meet at the cut become BOUNDARY. The outer ends keep what they had, and the
    // value of the new edge as a whole is still open.
    EXPECT_EQ(mat_cop_bv2(a), MAT_COP_BV_BOUNDARY);
    EXPECT_EQ(mat_cop_bv1(b), MAT_COP_BV_BOUNDARY);
    EXPECT_EQ(mat_cop_bv2(b), MAT_COP_BV_IN);
    EXPECT_EQ(mat_cop_bve(b), MAT_COP_BV_UNSET);
    EXPECT_EQ(mat_cop_ornt(b), MAT_COP_ORNT_SLOPED);
    EXPECT_EQ(a->limits.x_max, 5);
    EXPECT_EQ(b->limits.x_min, 5);
    EXPECT_DOUBLE_EQ(b->cons.seg.slope, 0.4);
    EXPECT_TRUE(mat_cop_touched(a) && mat_cop_touched(b));
    EXPECT_EQ(g->num_touched, 2);

    /* a point within 1e-6 of an end only marks that end */
    const dpt q = {10 + 5e-7, 4};
    ASSERT_EQ(mat_cop_split_edge(n, &q, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(g->num, 2);
    // This end was IN until now. No edge was added, so num still counts the first cut alone.
    EXPECT_EQ(mat_cop_bv2(edge_at(n)), MAT_COP_BV_BOUNDARY);
    reset_engine_graphs();
}

TEST(CopSplit, ArcPiecesKeepTheirSweep)
{
    reset_engine_graphs();
    g_cont *g = &mat_cop_eng()->g_c2;
    const double R = 1e6;
    const int e = graph_add(g, arc_edge({R, 0}, {0, R}, {0, 0}, 0));
    int new_edges[10], num = 0;
    // A cut at 30 degrees on a quarter circle, so the pieces sweep 30 and 60 degrees.
    const dpt p = {R * cos(M_PI / 6), R * sin(M_PI / 6)};
    ASSERT_EQ(mat_cop_split_edge(e, &p, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
    ASSERT_EQ(num, 1);
    const local_edge *a = edge_at(e), *b = edge_at(new_edges[0]);
    ASSERT_EQ(a->type, MAT_CONT_TYPE_CURVE);
    ASSERT_EQ(b->type, MAT_CONT_TYPE_CURVE);
    EXPECT_NEAR(a->cons.curve.sweep, M_PI / 6, 1e-9);
    EXPECT_NEAR(b->cons.curve.sweep, M_PI / 3, 1e-9);
    EXPECT_NEAR(a->cons.curve.r, R, 1e-6);
    EXPECT_NEAR(b->cons.curve.ang, M_PI / 6, 1e-9);
    // The boxes have to shrink with the pieces: the first now reaches up only to the cut, the
    // second only as far right as the cut.
    EXPECT_NEAR(a->limits.y_max, p.y, 1e-6);
    EXPECT_NEAR(b->limits.x_max, p.x, 1e-6);
    EXPECT_NEAR(b->limits.y_max, R, 1e-6);

    /* a clockwise arc split at the same place from the other side */
    reset_engine_graphs();
    const int c = graph_add(g, arc_edge({0, R}, {R, 0}, {0, 0}, 1));
    // Split calls append to the list, so the count goes back to 0 before the next result is read
    // at new_edges[0].
    num = 0;
    ASSERT_EQ(mat_cop_split_edge(c, &p, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
    // Clockwise sweeps are negative. From 90 degrees down to the cut at 30 makes -60, and the rest
    // -30.
    EXPECT_NEAR(edge_at(c)->cons.curve.sweep, -M_PI / 3, 1e-9);
    EXPECT_NEAR(edge_at(new_edges[0])->cons.curve.sweep, -M_PI / 6, 1e-9);

    /* a given angle is used as it is */
    reset_engine_graphs();
    const int d = graph_add(g, arc_edge({R, 0}, {0, R}, {0, 0}, 0));
    num = 0;
    ASSERT_EQ(mat_cop_split_edge(d, &p, M_PI / 6, pool(), new_edges, &num, g), 0);
    // The tolerance is tighter than for the computed angle, since the caller's value should arrive
    // without a detour through the point.
    EXPECT_NEAR(edge_at(d)->cons.curve.sweep, M_PI / 6, 1e-12);
    reset_engine_graphs();
}

TEST(CopSplit, TinyArcPiecesBecomeSegments)
{
    reset_engine_graphs();
    g_cont *g = &mat_cop_eng()->g_c2;
    const double R = 1e6;
    /* a piece half a unit long at the end */
    const int e = graph_add(g, arc_edge({R, 0}, {0, R}, {0, 0}, 0));
    // Half a unit of arc length is an angle of 0.5 / R, taken off the end of the quarter circle.
    const double t = M_PI / 2 - 0.5 / R;
    const dpt p = {R * cos(t), R * sin(t)};
    int new_edges[10], num = 0;
    ASSERT_EQ(mat_cop_split_edge(e, &p, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
    const local_edge *b = edge_at(new_edges[0]);
    EXPECT_EQ(b->type, MAT_CONT_TYPE_SEG);
    // The new segment keeps the exact cut point and the exact old end, so the outline stays
    // closed.
    EXPECT_EQ(b->curve.ps.x, p.x);
    EXPECT_EQ(b->curve.pe.y, R);
    EXPECT_EQ(edge_at(e)->type, MAT_CONT_TYPE_CURVE);
    EXPECT_NEAR(edge_at(e)->cons.curve.sweep, t, 1e-9);

    /* a 5-unit piece of a radius-1e6 arc has a sagitta of 3e-6: a segment;
     * of a radius-100 arc (sagitta 0.03) it stays an arc */
    for (double r : {1e6, 100.0}) {
        reset_engine_graphs();
        const int f = graph_add(g, arc_edge({r, 0}, {0, r}, {0, 0}, 0));
        // Both radii get a first piece of arc length 5, so only the curvature differs. The sagitta
        // is about 25 / (8 r), and the long second piece stays an arc either way.
        const double s = 5.0 / r;
        const dpt q = {r * cos(s), r * sin(s)};
        num = 0;
        ASSERT_EQ(mat_cop_split_edge(f, &q, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
        EXPECT_EQ(edge_at(f)->type, r > 1000 ? MAT_CONT_TYPE_SEG : MAT_CONT_TYPE_CURVE) << r;
        EXPECT_EQ(edge_at(new_edges[0])->type, MAT_CONT_TYPE_CURVE);
    }

    /* A near-full arc split at a point in its gap, past its end: the piece
     * beyond the end wraps to nearly a whole turn, more than the arc, and
     * becomes the short segment it really is. */
    reset_engine_graphs();
    const double r = 1000, a0 = 0.001;
    const int w = graph_add(g, arc_edge({r * cos(a0), r * sin(a0)}, {r * cos(-a0), r * sin(-a0)}, {0, 0}, 0));
    ASSERT_NEAR(edge_at(w)->cons.curve.sweep, 2 * M_PI - 2 * a0, 1e-9);
    // The arc ends at angle -0.001 and the cut lies at -0.0005, in the gap of 0.002.
    // Counterclockwise from the cut to the end is a turn less 0.0005, longer than the arc itself,
    // though the two points are half a unit apart.
    const dpt gap = {r * cos(-0.0005), r * sin(-0.0005)};
    num = 0;
    ASSERT_EQ(mat_cop_split_edge(w, &gap, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
    EXPECT_EQ(edge_at(new_edges[0])->type, MAT_CONT_TYPE_SEG);
    reset_engine_graphs();
}

TEST(CopSplit, TwoPointsInEitherOrder)
{
    // The second pass swaps the points. The pieces must come out in the same records, so the call
    // has to sort them along the edge itself.
    for (int order = 0; order < 2; order++) {
        reset_engine_graphs();
        g_cont *g = &mat_cop_eng()->g_c2;
        const int e = graph_add(g, seg_edge(0, 0, 10, 0));
        dpt pts[2] = {{7, 0}, {3, 0}};
        if (order)
            std::swap(pts[0], pts[1]);
        int new_edges[10], num = 0;
        ASSERT_EQ(mat_cop_split_edge_twice(pts, e, g, new_edges, &num, pool()), 0);
        ASSERT_EQ(num, 2);
        EXPECT_EQ(edge_at(e)->curve.pe.x, 3);
        /* the first new piece runs from the farther point, the second is
         * the middle */
        EXPECT_EQ(edge_at(new_edges[0])->curve.ps.x, 7);
        EXPECT_EQ(edge_at(new_edges[0])->curve.pe.x, 10);
        EXPECT_EQ(edge_at(new_edges[1])->curve.ps.x, 3);
        EXPECT_EQ(edge_at(new_edges[1])->curve.pe.x, 7);
    }
    /* equal points: one split */
    reset_engine_graphs();
    g_cont *g = &mat_cop_eng()->g_c2;
    const int e = graph_add(g, seg_edge(0, 0, 0, 10));
    dpt same[2] = {{0, 4}, {0, 4 + 5e-7}};
    int new_edges[10], num = 0;
    ASSERT_EQ(mat_cop_split_edge_twice(same, e, g, new_edges, &num, pool()), 0);
    // The points are 5e-7 apart, within the 1e-6 tolerance, so the second falls on the end left by
    // the first cut and adds no edge.
    EXPECT_EQ(num, 1);
    /* an arc, by the angle from its start */
    reset_engine_graphs();
    const double R = 5000;
    const int a = graph_add(g, arc_edge({0, R}, {R, 0}, {0, 0}, 1));
    // The arc runs clockwise from 90 degrees, so 1.2 rad comes before 0.3 although it is given
    // second. The sweeps are then about -0.37, -0.9 and -0.3, which add up to a quarter turn.
    dpt on[2] = {{R * cos(0.3), R * sin(0.3)}, {R * cos(1.2), R * sin(1.2)}};
    num = 0;
    ASSERT_EQ(mat_cop_split_edge_twice(on, a, g, new_edges, &num, pool()), 0);
    ASSERT_EQ(num, 2);
    EXPECT_NEAR(edge_at(a)->cons.curve.sweep, 1.2 - M_PI / 2, 1e-9);
    EXPECT_NEAR(edge_at(new_edges[1])->cons.curve.sweep, 0.3 - 1.2, 1e-9);
    EXPECT_NEAR(edge_at(new_edges[0])->cons.curve.sweep, -0.3, 1e-9);
    reset_engine_graphs();
}

TEST(CopSplit, IndexedGraphFindsBothPieces)
{
    reset_engine_graphs();
    g_cont *g = &mat_cop_eng()->g_c1;
    int id = -1;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    // The index is attached before the edge is added, so that the edge can be entered in it.
    g->index_id = id;
    const int e = graph_add(g, seg_edge(0, 0, 1000000, 0));
    const dpt p = {600000, 0};
    int new_edges[10], num = 0;
    ASSERT_EQ(mat_cop_split_edge(e, &p, MAT_COP_ANGLE_COMPUTE, pool(), new_edges, &num, g), 0);
    ind_list hits;
    ASSERT_EQ(tov__sort_ind_list_construct(&hits, 10, 10), 0);
    // The index works in cells and not in units, so the ends of the query are converted, rounding
    // to the low and the high side. x 900000 lies on the new piece, which starts at 600000.
    ASSERT_EQ(tov__2d_find(id, mat_cop_cell_lo(900000), -1, mat_cop_cell_hi(900000), 0, 0, &hits), 0);
    bool found = false;
    for (int i = 0; i < hits.num; i++)
        found = found || hits.ind[i] == new_edges[0];
    EXPECT_TRUE(found);
    // x 100000 lies on the piece that kept the old record.
    ASSERT_EQ(tov__2d_find(id, mat_cop_cell_lo(100000), -1, mat_cop_cell_hi(100000), 0, 0, &hits), 0);
    found = false;
    for (int i = 0; i < hits.num; i++)
        found = found || hits.ind[i] == e;
    EXPECT_TRUE(found);
    tov__sort_ind_list_destruct(&hits);
    reset_engine_graphs();
}

TEST(CopSplit, KitOnTheCallersGraphAndPool)
{
    log_recorder::install();
    local_edges_store store;
    local_edges_control lec;
    // Store and control belong to this test and not to the engine. They are wired before the first
    // edge is added and released at the end.
    mat_cop_pool_wire(&store, &lec);
    g_cont g;
    mat_cop_graph_init(&g);
    int i = -1;
    ASSERT_EQ(mat_cop_add_seg(0, 0, 100, 0, MAT_COP_BV_OUT, &g, &lec, &i), 0);
    int new_edges[10], num = 0;
    for (int k = 1; k <= 10; k++) {
        // The cuts go from 95 down to 50 in steps of 5. Edge i keeps the part from 0 each time, so
        // the next point still lies on it.
        dpt p = {100.0 - 5 * k, 0};
        ASSERT_EQ(mat__cop_split_edge(&g, i, &p, MAT_COP_ANGLE_COMPUTE, &lec, new_edges, &num), 0);
    }
    EXPECT_EQ(num, 10);
    EXPECT_EQ(g.num, 11);
    log_recorder::clear();
    dpt p = {1, 0};
    EXPECT_EQ(mat__cop_split_edge(&g, i, &p, MAT_COP_ANGLE_COMPUTE, &lec, new_edges, &num), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("*num_new_edges_p < 10"), 1);
    // The full list is detected before the edge is cut, so a refused call leaves the graph as it
    // was.
    EXPECT_EQ(g.num, 11);
    /* without a list there is no limit */
    EXPECT_EQ(mat__cop_split_edge(&g, i, &p, MAT_COP_ANGLE_COMPUTE, &lec, nullptr, nullptr), 0);
    EXPECT_EQ(g.num, 12);
    log_recorder::clear();
    EXPECT_EQ(mat__cop_split_edge(nullptr, i, &p, 10.0, &lec, nullptr, nullptr), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(g_cont) > 1000) && ((unsigned int)(point) > 1000) && "
                                        "((unsigned int)(local_edges_control) > 1000)"),
              1);
    EXPECT_EQ(mat__cop_split_edge(&g, 5000, &p, 10.0, &lec, nullptr, nullptr), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("edge_num < *alloc_local_edges"), 1);
    mat_cop_pool_release(&lec);
}

/* What a sequence of splits leaves in a graph, by chain position (record
 * numbers differ between runs on a reused pool): every record's fields
 * bit for bit, the touched list, the box, and the box-index hits. */
struct split_outcome {
    // One byte string for each edge, in chain order.
    std::vector<std::vector<unsigned char>> records;
    std::vector<int> touched;
    std::vector<int> hits;
    dlimits limits;
    int num = 0, num_touched = 0;
};

// Appends the raw bytes of v, so values that compare equal but differ in representation, such as
// 0.0 and -0.0, count as different. It suits plain data without pointers, whose addresses would
// differ between runs.
template <class T> void put_bytes(std::vector<unsigned char> &out, const T &v)
{
    const unsigned char *b = (const unsigned char *)&v;
    out.insert(out.end(), b, b + sizeof v);
}

split_outcome outcome_of(const g_cont &g)
{
    split_outcome o;
    const std::vector<int> chain = chain_of(g);
    // Turns a record number into a chain position and leaves negative numbers at -1. A number that
    // is not in the chain gives the chain's length, which no edge has.
    auto pos = [&](int i) { return i < 0 ? -1 : (int)(std::find(chain.begin(), chain.end(), i) - chain.begin()); };
    for (int i : chain) {
        const local_edge *e = edge_at(i);
        std::vector<unsigned char> r;
        // Fields are added one at a time because the links hold record numbers; those go in as
        // positions further down.
        put_bytes(r, e->curve.ps);
        put_bytes(r, e->curve.pe);
        put_bytes(r, e->curve.pc);
        put_bytes(r, e->curve.flags);
        put_bytes(r, e->limits);
        put_bytes(r, e->cons);
        put_bytes(r, e->type);
        put_bytes(r, e->f);
        put_bytes(r, pos(e->next));
        put_bytes(r, pos(e->prev));
        o.records.push_back(r);
    }
    // Kept in list order, so a different order of touching counts as a difference.
    for (int i = g.first_touched; i != -1; i = edge_at(i)->next_touched)
        o.touched.push_back(pos(i));
    if (g.index_id >= 0) {
        ind_list hits;
        tov__sort_ind_list_construct(&hits, 100, 100);
        // The box spans the full range of 16-bit values, to fetch the whole index. The hits are
        // sorted afterwards because their order is not part of the comparison.
        tov__2d_find(g.index_id, -32768, -32768, 32767, 32767, 1, &hits);
        for (int h = 0; h < hits.num; h++)
            o.hits.push_back(pos(hits.ind[h]));
        std::sort(o.hits.begin(), o.hits.end());
        tov__sort_ind_list_destruct(&hits);
    }
    o.limits = g.limits;
    o.num = g.num;
    o.num_touched = g.num_touched;
    return o;
}

/* Random segments -- sloped, axis-parallel, steep and flat within the
 * tolerance (whose parts change orientation), at the origin and near
 * 2^28 -- with some arcs, split again and again at points on them, near
 * their ends and off their lines (as snapped crossings lie), once and
 * twice; in the result graph with its box index and in the operand graph. */
split_outcome random_splits(uint64_t seed, bool indexed, int rounds)
{
    // The same seed gives the same draws only while the graphs agree, since later choices depend
    // on the edges so far. One differing split therefore spreads into the rounds after it.
    std::mt19937_64 rng(seed);
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    g_cont *g = indexed ? &eng->g_c1 : &eng->g_c2;
    if (indexed) {
        int id = -1;
        tov__2d_create(nullptr, 0, nullptr, &id);
        g->index_id = id;
    }
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 7);
    // The caller passes 1000 + s and uses the index for even s, so the indexed runs lie at the
    // origin and the others near 2^28.
    const double base = (seed % 2) ? 268435456.0 : 0.0;
    for (int k = 0; k < 24; k++) {
        const double x = base + 4e5 * u(rng), y = base + 4e5 * u(rng), len = 1e5 * u(rng) + 1.0;
        const double tiny = 2e-6 * u(rng); /* within or just beyond the tolerance */
        int i = -1;
        switch (kind(rng)) {
        case 0: i = graph_add(g, seg_edge(x, y, x, y + len)); break;
        case 1: i = graph_add(g, seg_edge(x, y, x + len, y)); break;
        case 2: i = graph_add(g, seg_edge(x, y, x + tiny, y + len)); break;
        case 3: i = graph_add(g, seg_edge(x + len, y + tiny, x, y)); break;
        case 4: i = graph_add(g, arc_edge({x + len, y}, {x, y + len}, {x, y}, k % 2)); break;
        default: i = graph_add(g, seg_edge(x, y, x + len * u(rng), y - len * u(rng))); break;
        }
        // A failure returns an empty outcome. Its num of 0 then fails the size check in the test.
        if (i < 0)
            return {};
        mat_cop_set_bvs(edge_at(i), k % 3 == 0 ? MAT_COP_BV_IN : MAT_COP_BV_OUT);
    }
    for (int r = 0; r < rounds; r++) {
        // The chain is read again in each round, so pieces made earlier can be cut further.
        // Choosing by position keeps the choice independent of record numbers.
        const std::vector<int> chain = chain_of(*g);
        const int i = chain[std::uniform_int_distribution<size_t>(0, chain.size() - 1)(rng)];
        const local_edge *e = edge_at(i);
        dpt p[2];
        for (dpt &q : p) {
            // One time in eight t is at most 1e-7, which puts the point close to the start of the
            // edge.
            const double t = kind(rng) == 0 ? 1e-7 * u(rng) : u(rng);
            if (e->type == MAT_CONT_TYPE_CURVE) {
                const double a = e->cons.curve.ang + e->cons.curve.sweep * t;
                q = {e->curve.pc.x + e->cons.curve.r * cos(a), e->curve.pc.y + e->cons.curve.r * sin(a)};
            } else {
                // One time in eight the point is moved by up to 1.5e-6 in x and the opposite way
                // in y, so it may lie beyond the 1e-6 tolerance.
                const double off = kind(rng) == 1 ? 3e-6 * (u(rng) - 0.5) : 0.0;
                q = {e->curve.ps.x + (e->curve.pe.x - e->curve.ps.x) * t + off,
                     e->curve.ps.y + (e->curve.pe.y - e->curve.ps.y) * t - off};
            }
        }
        // The list starts empty in each round, so its limit of ten entries is not reached.
        int new_edges[10], num = 0;
        // Every fifth round cuts at both points; the others use the first.
        const int st = r % 5 == 4 ? mat_cop_split_edge_twice(p, i, g, new_edges, &num, &eng->pool)
                                  : mat_cop_split_edge(i, &p[0], MAT_COP_ANGLE_COMPUTE, &eng->pool, new_edges, &num, g);
        if (st != 0)
            return {};
    }
    return outcome_of(*g);
}

TEST(CopSplit, InPlaceSegmentsGiveTheCopiesRecords)
{
    const int seeds = cop_test_count(24, 6), rounds = cop_test_count(300, 100);
    for (int s = 0; s < seeds; s++) {
        const bool indexed = s % 2 == 0;
        // Mode 1 goes through copies and serves as the reference; mode 0 cuts segments in place.
        // The loop ends with mode 0 set.
        mat_cop_set_split_mode(1);
        const split_outcome ref = random_splits(1000 + s, indexed, rounds);
        mat_cop_set_split_mode(0);
        const split_outcome fast = random_splits(1000 + s, indexed, rounds);
        // Makes sure enough cuts really added an edge: 300 rounds on 24 edges must leave more than
        // 174.
        ASSERT_GT(ref.num, 24 + rounds / 2) << "seed " << s;
        EXPECT_EQ(fast.records, ref.records) << "seed " << s;
        EXPECT_EQ(fast.touched, ref.touched) << "seed " << s;
        EXPECT_EQ(fast.hits, ref.hits) << "seed " << s;
        EXPECT_EQ(memcmp(&fast.limits, &ref.limits, sizeof ref.limits), 0) << "seed " << s;
        EXPECT_EQ(fast.num, ref.num) << "seed " << s;
        EXPECT_EQ(fast.num_touched, ref.num_touched) << "seed " << s;
        if (indexed) {
            // The index must hold one entry for each edge; an old box left behind by a cut would
            // make it more.
            EXPECT_EQ(fast.hits.size(), (size_t)ref.num) << "seed " << s;
        }
    }
    reset_engine_graphs();
}

} // namespace
