/* Edge graphs: the record pool, the chain and its box index, operands
 * turned into edges (checked against closed-form areas), stroke snapping
 * and the snapping of a graph to the grid after a step. */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <deque>
#include <random>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"

namespace {

/* A private pool and graph for each test. */
class CopGraph : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The control holds pointers into store_, so both live side by side in the fixture and the
        // wiring must come before any call that takes pool_.
        mat_cop_pool_wire(&store_, &pool_);
        mat_cop_graph_init(&g_);
        log_clear();
    }
    void TearDown() override
    {
        // A freshly set up graph has a negative index_id, so the box index is deleted just for a
        // test that created one. Releasing the pool does not cover it, as the index hangs on the
        // graph.
        if (g_.index_id >= 0)
            tov__2d_delete(g_.index_id);
        mat_cop_pool_release(&pool_);
    }
    // The array is reached through the control's pointer at each call, so tests keep record
    // numbers and look the record up again after anything that may grow the pool.
    local_edge *edges() { return *pool_.local_edges; }
    // Follows next from first until -1, so it is meant for an intact chain. A test that plants a
    // bad link must put it right before calling this.
    std::vector<int> chain()
    {
        std::vector<int> out;
        for (int i = g_.first; i != -1; i = edges()[i].next)
            out.push_back(i);
        return out;
    }
    // A failed add is reported as a test failure without stopping the test, and the index then
    // returned may still be -1.
    int add_seg(double xs, double ys, double xe, double ye)
    {
        int index = -1;
        EXPECT_EQ(mat_cop_add_seg(xs, ys, xe, ye, MAT_COP_BV_OUT, &g_, &pool_, &index), 0);
        return index;
    }
    // The 0 after reverse is the keep argument: whatever the graph held is cleared first, so a
    // test can convert one operand after another without clearing in between.
    int to_graph(const shape &s, int reverse)
    {
        return mat_cop_shape_to_graph(&s, &g_, (char)reverse, 0, MAT_COP_BV_OUT, &pool_);
    }
    // The area is signed. An operand converted with reverse set yields the same size with a minus
    // sign, which is how the tests tell the direction of the edges.
    double area() { return graph_area(g_, edges()); }

    local_edges_store store_;
    local_edges_control pool_;
    g_cont g_;
};

shape line_shape(int x1, int y1, int x2, int y2, int r, int cap)
{
    return line_op(x1, y1, x2, y2, r, cap, 1).shape;
}

/* ---- pool and chain ---- */

TEST_F(CopGraph, PoolGrowsByAThousandAndRecyclesWholeChains)
{
    EXPECT_EQ(*pool_.num_alloc, 0);
    EXPECT_EQ(*pool_.free_local_edges, -1);
    const int a = add_seg(0, 0, 10, 0), b = add_seg(10, 0, 10, 10), c = add_seg(10, 10, 0, 0);
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(*pool_.num_alloc, 1000);
    // 1000 records were made and three taken, leaving 997.
    EXPECT_EQ(*pool_.num_free, 997);
    EXPECT_EQ(chain(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(edges()[1].prev, 0);
    EXPECT_EQ(g_.num, 3);
    EXPECT_EQ(g_.limits.x_max, 10.0);

    ASSERT_EQ(mat_cop_clear_graph(&g_, &pool_), 0);
    EXPECT_EQ(g_.first, -1);
    EXPECT_EQ(g_.num, 0);
    // Empty limits are inverted, with the minimum at the top of the range and the maximum at the
    // bottom, so the first edge added replaces both.
    EXPECT_EQ(g_.limits.x_min, 2147483647.0);
    EXPECT_EQ(g_.limits.x_max, -2147483647.0);
    EXPECT_EQ(*pool_.num_free, 1000);
    /* The chain went in front of the free list, in its own order; the
     * records never handed out are on no chain. */
    EXPECT_EQ(*pool_.free_local_edges, 0);
    EXPECT_EQ(edges()[2].next, -1);
    EXPECT_EQ(add_seg(0, 0, 1, 1), 0);

    /* The 1001st record grows the pool once more. */
    for (int k = 1; k < 1001; k++)
        add_seg(k, 0, k, 1);
    // Record 0 was taken again just before and the loop takes 1000 more, which makes 1001 edges.
    // The last of them finds the first thousand used up, so 2000 - 1001 = 999 remain free.
    EXPECT_EQ(*pool_.num_alloc, 2000);
    EXPECT_EQ(*pool_.num_free, 999);
    EXPECT_EQ(g_.num, 1001);
}

/* Random takes, gives back and graph clears against a pool kept as one
 * literal free chain (growth appends its new records in index order when
 * the chain is empty, give-backs and cleared chains go in front): the same
 * records in the same order, the same counts, and a record handed out for
 * the first time cleared but for its links. */
TEST_F(CopGraph, PoolHandsOutRecordsAsOneFreeChainWould)
{
    // The fixed seed makes a failing step repeatable. Of the 16 values drawn, 0 to 4 take a bare
    // record, 5 to 8 add an edge to the graph, 9 to 13 give a bare record back and 14 and 15 clear
    // the graph. A give-back with nothing loose does nothing.
    std::mt19937 rng(24);
    std::deque<int> model;
    int model_alloc = 0;
    std::vector<bool> used;
    std::vector<int> loose;
    local_edge fresh;
    // The whole record is zeroed, padding included, because it is compared below with memcmp. The
    // three links are the exception and hold -1.
    memset(&fresh, 0, sizeof fresh);
    fresh.next = fresh.prev = fresh.next_touched = -1;
    for (int step = 0; step < 6000; step++) {
        const unsigned op = rng() % 16;
        if (op < 9) {
            if (model.empty()) {
                // The pool grows by one step at first and then by its own size: 0, 1000, 2000,
                // 4000 and so on.
                const int grow = model_alloc < MAT_COP_POOL_STEP ? MAT_COP_POOL_STEP : model_alloc;
                for (int i = 0; i < grow; i++)
                    model.push_back(model_alloc + i);
                model_alloc += grow;
                used.resize((size_t)model_alloc, false);
            }
            const int want = model.front();
            model.pop_front();
            int got = -1;
            if (op < 5) {
                ASSERT_EQ(mat_cop_alloc_edge(&pool_, &got), 0);
                ASSERT_EQ(got, want);
                // The comparison is made on first use only, since a recycled record may still
                // carry values from its earlier life, such as the limits planted below.
                if (!used[(size_t)want]) {
                    ASSERT_EQ(memcmp(&edges()[got], &fresh, sizeof fresh), 0) << got;
                }
                edges()[got].limits = {1, 2, 3, 4}; /* leftovers a recycled record keeps */
                loose.push_back(got);
            } else {
                // This record goes on the graph's chain and not into loose, so it comes back
                // through a graph clear and is never given back singly.
                got = add_seg(step, 0, step, 1);
                ASSERT_EQ(got, want);
            }
            used[(size_t)want] = true;
        } else if (op < 14 && !loose.empty()) {
            const size_t at = rng() % loose.size();
            const int give = loose[at];
            loose.erase(loose.begin() + (long)at);
            mat_cop_free_edge(&pool_, give);
            model.push_front(give);
        } else if (op >= 14) {
            // The chain has to be read before the clear, which empties the graph. The model then
            // puts these records in front in chain order, ahead of whatever was free already.
            const std::vector<int> cleared = chain();
            ASSERT_EQ(mat_cop_clear_graph(&g_, &pool_), 0);
            model.insert(model.begin(), cleared.begin(), cleared.end());
        }
        ASSERT_EQ(*pool_.num_alloc, model_alloc);
        ASSERT_EQ(*pool_.num_free, (int)model.size());
    }
}

// Takes edges out of the middle, the front and the back of a chain of five, then tries damaged
// links and indices that do not fit.
TEST_F(CopGraph, UnlinkingKeepsTheChainAndChecksItsLinks)
{
    for (int k = 0; k < 5; k++)
        add_seg(k, 0, k + 1, 0);
    ASSERT_EQ(mat_cop_unlink_edge(&g_, 2, 0, &pool_), 0);
    EXPECT_EQ(chain(), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(edges()[3].prev, 1);
    EXPECT_EQ(*pool_.free_local_edges, 2);
    // Removing the first edge must move g_.first on to 1, and removing the last one must move
    // g_.last back to 3.
    ASSERT_EQ(mat_cop_unlink_edge(&g_, 0, 0, &pool_), 0);
    ASSERT_EQ(mat_cop_unlink_edge(&g_, 4, 1, &pool_), 0); /* kept off the free list */
    EXPECT_EQ(chain(), (std::vector<int>{1, 3}));
    EXPECT_EQ(g_.first, 1);
    EXPECT_EQ(g_.last, 3);
    EXPECT_EQ(g_.num, 2);
    EXPECT_EQ(*pool_.free_local_edges, 0);
    // Five of 1000 records were taken and two came back, so 997 are free. Record 4 left the chain
    // but is still counted as in use.
    EXPECT_EQ(*pool_.num_free, 997);

    /* A damaged link is refused before anything changes. */
    edges()[1].next = 7;
    // Edge 3 names 1 as its predecessor, but 1 now points to 7, so the two links disagree. The
    // count stays at 2, and the link is restored below for the next checks.
    EXPECT_EQ(mat_cop_unlink_edge(&g_, 3, 0, &pool_), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("local_edges[num_prev].next == num_edge"), 1);
    EXPECT_EQ(g_.num, 2);
    edges()[1].next = 3;
    // Indices run from 0 to 999, which makes 1000 the first one outside the pool.
    EXPECT_EQ(mat_cop_unlink_edge(&g_, 1000, 0, &pool_), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("num_edge >= 0 && num_edge <alloc_local_edges"), 1);
    // Record 5 is not on the chain, yet the clear succeeds because 5 is a valid index. With 1000
    // below it is refused.
    g_.last = 5;
    EXPECT_EQ(mat_cop_clear_graph(&g_, &pool_), 0);
    // The clear has just emptied the graph, so first is set again to make it look filled.
    // Otherwise the bad last would not be reached.
    g_.first = 1;
    g_.last = 1000;
    EXPECT_EQ(mat_cop_clear_graph(&g_, &pool_), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("last >= 0 && last < *(local_edges_control->num_alloc)"), 1);
    // Drops the planted ends so that the fixture is left with an empty graph.
    mat_cop_graph_init(&g_);
}

// Touched edges form a second list through next_touched, newest in front, independent of the chain
// order. Touching 1, 2 and then 1 again leaves 2 before 1 and a count of 2, as an edge already
// listed is not entered twice.
TEST_F(CopGraph, TouchedListAndCounts)
{
    for (int k = 0; k < 3; k++)
        add_seg(k, 0, k + 1, 0);
    mat_cop_touch_edge(&g_, &pool_, 1);
    mat_cop_touch_edge(&g_, &pool_, 2);
    mat_cop_touch_edge(&g_, &pool_, 1);
    EXPECT_EQ(g_.num_touched, 2);
    EXPECT_EQ(g_.first_touched, 2);
    EXPECT_EQ(edges()[2].next_touched, 1);
    ASSERT_EQ(mat_cop_unlink_edge(&g_, 1, 0, &pool_), 0);
    EXPECT_EQ(g_.num_touched, 1);
    /* A record taken again starts clean. */
    int again = -1;
    // The freed record went to the front of the free list, so this call hands out 1 again. Its
    // touched flag and link must not survive from its earlier use.
    ASSERT_EQ(mat_cop_alloc_edge(&pool_, &again), 0);
    EXPECT_EQ(again, 1);
    EXPECT_FALSE(mat_cop_touched(&edges()[1]));
    EXPECT_EQ(edges()[1].next_touched, -1);
}

// A cell is 65536 units wide. The lower side of a box is truncated and moved down one unit, the
// upper side moved up one unit, and both are kept in the range -32768 to 32767. Boxes that merely
// touch a border therefore share a cell.
TEST_F(CopGraph, BoxCellsAtTheEndsOfTheRange)
{
    const int quanta[4] = {30, 30, 10000, 30};
    // The index has to exist before the first edge is added, because edges are entered in it as
    // they join the graph. The queries below find them without any further call.
    ASSERT_EQ(tov__2d_create(nullptr, 0, quanta, &g_.index_id), 0);
    const int top = add_seg(2147483000.0, 2147483647.0, 2147483647.0, 2147483647.0);
    const int bottom = add_seg(-2147483647.0, -2147483647.0, -2147483647.0, -2147483000.0);
    /* A mid-step point half a unit beyond the range. */
    const int beyond = add_seg(2147483647.5, 0.0, 2147483647.5, 10.0);
    const int mid = add_seg(-70000.0, -5.0, 70000.0, 5.0);
    EXPECT_EQ(mat_cop_cell_hi(2147483647.0), 32767);
    EXPECT_EQ(mat_cop_cell_lo(-2147483647.0), -32768);
    EXPECT_EQ(mat_cop_cell_lo(-1.0), -1);
    EXPECT_EQ(mat_cop_cell_lo(0.0), -1);
    EXPECT_EQ(mat_cop_cell_lo(1.0), 0);
    // One unit up from 65534 is 65535, still in cell 0, while 65535 becomes 65536 and falls in
    // cell 1. On the lower side, 0 becomes -1 and so cell -1.
    EXPECT_EQ(mat_cop_cell_hi(65534.0), 0);
    EXPECT_EQ(mat_cop_cell_hi(65535.0), 1);
    EXPECT_EQ(mat_cop_cell_lo(-65536.9), -2); /* trunc, then down one unit */
    ind_list hits;
    ASSERT_EQ(tov__sort_ind_list_construct(&hits, 10, 10), 0);
    // The list is reused by each query, so the hits are copied out before the next one. The result
    // also shows that an edge spanning several cells is reported once.
    auto find = [&](double x0, double y0, double x1, double y1) {
        EXPECT_EQ(tov__2d_find(g_.index_id, mat_cop_cell_lo(x0), mat_cop_cell_lo(y0), mat_cop_cell_hi(x1),
                               mat_cop_cell_hi(y1), 1, &hits),
                  0);
        return std::vector<int>(hits.ind, hits.ind + hits.num);
    };
    EXPECT_EQ(find(2147483600.0, 2147483640.0, 2147483647.0, 2147483647.0), (std::vector<int>{top}));
    EXPECT_EQ(find(-2147483647.0, -2147483647.0, -2147483600.0, -2147483600.0), (std::vector<int>{bottom}));
    EXPECT_EQ(find(2147483647.0, 5.0, 2147483647.0, 5.0), (std::vector<int>{beyond}));
    // The edge mid runs from cell -2 to cell 1 in x, and the query covers cells -1 and 0, so they
    // meet although neither end of the edge lies in the query box.
    EXPECT_EQ(find(-100.0, -100.0, 100.0, 100.0), (std::vector<int>{mid}));
    tov__sort_ind_list_destruct(&hits);

    // An op of 2 is not accepted. The logged text is a condition that can never hold, used as a
    // label for this branch.
    EXPECT_EQ(mat_cop_grid_edge(&g_, &edges()[mid], mid, 2), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("op != op"), 1);
    /* An inverted box is refused. */
    local_edge odd = edges()[mid];
    // The sides lie far enough apart to be inverted as cells too: 500000 gives a lower cell of 7
    // and -500000 an upper cell of -8. A small inversion inside one cell would not show there.
    odd.limits.y_min = 500000.0;
    odd.limits.y_max = -500000.0;
    EXPECT_EQ(mat_cop_grid_edge(&g_, &odd, mid, 0), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("ymax >= ymin"), 1);
    // A graph without an index is refused as such. The box passed is still the inverted one, but
    // it is the missing index that is logged.
    g_cont plain;
    mat_cop_graph_init(&plain);
    EXPECT_EQ(mat_cop_grid_edge(&plain, &odd, mid, 0), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("cont->index_id >= 0"), 1);
}

/* The cells of coordinates inside the plain range are those of the
 * range-safe conversions: random values across and beyond the int range,
 * the values about the plain limit and about cell borders, signed zeros,
 * tiny negatives, NaN and infinities. */
TEST(CopCells, PlainCellsAreTheCheckedOnes)
{
    std::vector<double> values = {0.0, -0.0, -1e-300, 1e-300, -0.5, 0.5, -1.0, 1.0, NAN, -NAN, INFINITY, -INFINITY,
                                  1e300, -1e300, 2147483647.0, -2147483648.0, 4.0e15, -4.0e15};
    for (double edge : {MAT_COP_CELL_PLAIN, -MAT_COP_CELL_PLAIN}) {
        // Stepping four doubles toward zero and then pushing eight outward covers four values
        // inside the limit, the limit itself and three beyond it, so a wrong comparison at the
        // limit shows up on either side.
        double v = edge;
        for (int k = 0; k < 4; k++)
            v = nextafter(v, 0.0);
        for (int k = 0; k < 8; k++, v = nextafter(v, edge > 0 ? INFINITY : -INFINITY))
            values.push_back(v);
    }
    std::mt19937_64 rng(4242);
    // The wide values pass the int range of about 2.147e9 on both ends. The fraction of up to 1.5
    // around a cell border covers the one-unit shift of either side as well as the truncation.
    std::uniform_real_distribution<double> wide(-2.2e9, 2.2e9), frac(-1.5, 1.5);
    std::uniform_int_distribution<int> cell(-30600, 30600);
    const int n = cop_test_count(50000, 10000);
    for (int k = 0; k < n; k++) {
        values.push_back(wide(rng));
        values.push_back(65536.0 * cell(rng) + frac(rng));
    }
    for (double v : values) {
        ASSERT_EQ(mat_cop_cell_lo(v), mat_cop_cell_lo_checked(v)) << v;
        ASSERT_EQ(mat_cop_cell_hi(v), mat_cop_cell_hi_checked(v)) << v;
    }
}

// An edge a tiny bit off an axis counts as lying on it: 5e-7 across over a length of 100 is
// vertical and 9e-7 is horizontal. The sloped edge from (0, 1) to (4, 9) has slope 8 / 4 = 2 and
// meets x = 0 at 1.
TEST_F(CopGraph, SegmentValues)
{
    const int v = add_seg(5, 0, 5.0000005, 100), h = add_seg(0, 7, 100, 7.0000009), s = add_seg(0, 1, 4, 9);
    EXPECT_EQ(mat_cop_ornt(&edges()[v]), MAT_COP_ORNT_VERTICAL);
    EXPECT_EQ(mat_cop_ornt(&edges()[h]), MAT_COP_ORNT_HORIZONTAL);
    EXPECT_EQ(mat_cop_ornt(&edges()[s]), MAT_COP_ORNT_SLOPED);
    EXPECT_DOUBLE_EQ(edges()[s].cons.seg.slope, 2.0);
    EXPECT_DOUBLE_EQ(edges()[s].cons.seg.intercept, 1.0);
    EXPECT_EQ(edges()[s].type, MAT_CONT_TYPE_SEG);
    EXPECT_EQ(mat_cop_bv1(&edges()[s]), MAT_COP_BV_OUT);
    EXPECT_EQ(mat_cop_bve(&edges()[s]), MAT_COP_BV_OUT);
    EXPECT_EQ(edges()[s].limits.y_max, 9.0);
}

/* ---- operands to edges ---- */

TEST_F(CopGraph, OperandAreasMatchClosedForms)
{
    const double pi = M_PI;
    // The precision is a global setting and decides whether strokes are snapped, so it is set here
    // and not taken over from an earlier test.
    mat__cop_set_normal_prec();
    struct Row {
        const char *name;
        shape s;
        double area;
    };
    // The arc is a quarter turn counter-clockwise of radius R = 100000 and half width r = 5000.
    // Its band covers angle * 2 * R * r, and two round caps add one full disc of radius r. Square
    // caps on an arc add nothing, whereas on a line each one adds a length of r.
    cont_op arc_round;
    memset(&arc_round, 0, sizeof arc_round);
    arc_round.shape.type = MAT_SHAPE_ARC;
    arc_round.shape.s.arc.ps = {100000, 0};
    arc_round.shape.s.arc.pe = {0, 100000};
    arc_round.shape.s.arc.pc = {0, 0};
    arc_round.shape.s.arc.w = MAT_W_MAKE(5000, MAT_CAP_ROUND);
    cont_op arc_square = arc_round;
    arc_square.shape.s.arc.w = MAT_W_MAKE(5000, MAT_CAP_SQUARE);
    cont_op arc_cw = arc_round;
    arc_cw.shape.s.arc.flags = MAT_CURVE_CW_BIT; /* three quarters clockwise */
    cont_op sq;
    memset(&sq, 0, sizeof sq);
    sq.shape.type = MAT_SHAPE_SQUARE;
    sq.shape.s.square.pc = {-300000, 700000};
    sq.shape.s.square.r = 25000;
    const std::vector<Row> rows = {
        {"round line", line_shape(0, 0, 1000000, 0, 20000, MAT_CAP_ROUND), 2 * 20000.0 * 1e6 + pi * 4e8},
        {"square line", line_shape(-5000, 300, -5000, 900300, 7000, MAT_CAP_SQUARE),
         2 * 7000.0 * (900000 + 2 * 7000.0)},
        {"dot", line_shape(40, 50, 40, 50, 3000, MAT_CAP_ROUND), pi * 9e6},
        {"circle", circle_op(123456, -654321, 77777, 1).shape, pi * 77777.0 * 77777.0},
        {"square", sq.shape, 50000.0 * 50000.0},
        {"rect", rect_op(-1000, -2000, 30000, 500, 1).shape, 30000.0 * 500.0},
        {"round arc", arc_round.shape, (pi / 2) * 2 * 100000.0 * 5000.0 + pi * 25e6},
        {"square arc", arc_square.shape, (pi / 2) * 2 * 100000.0 * 5000.0},
        {"clockwise arc", arc_cw.shape, (3 * pi / 2) * 2 * 100000.0 * 5000.0 + pi * 25e6},
    };
    // The tolerance is relative, because the areas range from about 1.5e7 to 4e10.
    for (const Row &row : rows) {
        ASSERT_EQ(to_graph(row.s, 0), 0) << row.name;
        EXPECT_NEAR(area(), row.area, 1e-9 * row.area) << row.name;
        ASSERT_EQ(to_graph(row.s, 1), 0) << row.name;
        EXPECT_NEAR(area(), -row.area, 1e-9 * row.area) << row.name;
    }
}

// The holes are turned round before they are added, so their edges run against the island's and
// their areas are subtracted from its own.
TEST_F(CopGraph, ContourOperandsAreReadInPlace)
{
    /* A 2000000-unit square island with a circular and a square hole, and
     * a free-standing rectangle. */
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_create(2, &c), 0);
    mat_cont_struc *p = nullptr;
    const mat_square outer = {{0, 0}, 1000000};
    ASSERT_EQ(mat__cont_square(&outer, &p), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(p, &c), 0);
    mat__cont_free(p);
    const mat_circle hole1 = {{-400000, 0}, 150000};
    ASSERT_EQ(mat__cont_circle(&hole1, &p), 0);
    ASSERT_EQ(mat__poly_change_dir(p), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(p, &c), 0);
    mat__cont_free(p);
    const mat_square hole2 = {{400000, 300000}, 100000};
    ASSERT_EQ(mat__cont_square(&hole2, &p), 0);
    ASSERT_EQ(mat__poly_change_dir(p), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(p, &c), 0);
    mat__cont_free(p);
    const double want = 4e12 - M_PI * 150000.0 * 150000.0 - 4e10;

    const shape cs = cont_shape_op(c, 1).shape;
    ASSERT_EQ(to_graph(cs, 0), 0); /* the pool's first block */
    // The count is taken after a first conversion has grown the pool. The second one reuses those
    // records, so any new block would have to come from copying the operand.
    const int blocks = live_blocks();
    ASSERT_EQ(to_graph(cs, 0), 0);
    EXPECT_NEAR(area(), want, 1e-9 * want);
    // Four sides for the island, one closed arc for the circular hole and four sides for the
    // square one.
    EXPECT_EQ(g_.num, 9);
    EXPECT_EQ(live_blocks(), blocks); /* nothing copied */

    /* Reversed: the same edges backwards, each turned round. */
    std::vector<local_edge> fwd;
    for (int i : chain())
        fwd.push_back(edges()[i]);
    ASSERT_EQ(to_graph(cs, 1), 0);
    EXPECT_NEAR(area(), -want, 1e-9 * want);
    std::vector<int> rev = chain();
    ASSERT_EQ(rev.size(), fwd.size());
    for (size_t k = 0; k < fwd.size(); k++) {
        // Edge k of the reversed chain is matched with the k-th from the end of the forward one.
        // Its start must be the other's end, and an arc must change both its direction flag and
        // the sign of its sweep.
        const local_edge &f = fwd[fwd.size() - 1 - k], &r = edges()[rev[k]];
        EXPECT_EQ(r.type, f.type);
        EXPECT_EQ(r.curve.ps.x, f.curve.pe.x);
        EXPECT_EQ(r.curve.ps.y, f.curve.pe.y);
        EXPECT_EQ(r.curve.pe.x, f.curve.ps.x);
        if (f.type == MAT_CONT_TYPE_CURVE) {
            EXPECT_NE(mat_cop_cw(&r), mat_cop_cw(&f));
            EXPECT_DOUBLE_EQ(r.cons.curve.sweep, -f.cons.curve.sweep);
        }
    }

    /* A free-standing polygon. */
    const mat_rect rc = {{10, 20}, 3000, 4000};
    ASSERT_EQ(mat__cont_rect(&rc, &p), 0);
    ASSERT_EQ(to_graph(cont_shape_op(p, 1).shape, 0), 0);
    EXPECT_NEAR(area(), 12e6, 1e-3);
    EXPECT_EQ(g_.num, 4);
    mat__cont_free(p);
    mat__cont_free(c);
}

// A circle becomes a single arc that starts and ends in the same point. The end angles alone
// cannot tell a full turn from none, so the sweep is checked to be exactly 2 pi, signed by
// direction.
TEST_F(CopGraph, FullCirclesAndShapesWithoutArea)
{
    ASSERT_EQ(to_graph(circle_op(0, 0, 5000, 1).shape, 0), 0);
    ASSERT_EQ(g_.num, 1);
    // A copy, because the reversed circle below replaces the graph and the two directions are
    // compared afterwards.
    const local_edge e = edges()[g_.first];
    EXPECT_EQ(e.type, MAT_CONT_TYPE_CURVE);
    EXPECT_EQ(e.cons.curve.sweep, mat_cop_cw(&e) ? -2 * M_PI : 2 * M_PI);
    EXPECT_DOUBLE_EQ(e.cons.curve.r, 5000.0);
    EXPECT_EQ(e.limits.x_min, -5000.0);
    EXPECT_EQ(e.limits.y_max, 5000.0);
    ASSERT_EQ(to_graph(circle_op(0, 0, 5000, 1).shape, 1), 0);
    EXPECT_EQ(edges()[g_.first].cons.curve.sweep, mat_cop_cw(&edges()[g_.first]) ? -2 * M_PI : 2 * M_PI);
    EXPECT_NE(mat_cop_cw(&edges()[g_.first]), mat_cop_cw(&e));

    cont_op none_arc;
    memset(&none_arc, 0, sizeof none_arc);
    none_arc.shape.type = MAT_SHAPE_ARC;
    cont_op none_sq = none_arc;
    none_sq.shape.type = MAT_SHAPE_SQUARE;
    // Each of these has a zero half width, radius or side. They are valid operands that give no
    // edges, not errors.
    const shape nothing[] = {line_shape(0, 0, 100, 0, 0, 0), circle_op(5, 5, 0, 1).shape,
                             rect_op(0, 0, 100, 0, 1).shape, rect_op(0, 0, 0, 100, 1).shape, none_arc.shape,
                             none_sq.shape};
    for (const shape &s : nothing) {
        // The graph is filled first to show that an operand without area still clears it when keep
        // is 0.
        ASSERT_EQ(to_graph(circle_op(0, 0, 5000, 1).shape, 0), 0);
        ASSERT_EQ(to_graph(s, 0), 0);
        EXPECT_EQ(g_.num, 0) << s.type;
        EXPECT_EQ(g_.first, -1);
    }
    /* keep adds to what is there */
    ASSERT_EQ(to_graph(circle_op(0, 0, 5000, 1).shape, 0), 0);
    ASSERT_EQ(mat_cop_shape_to_graph(&nothing[0], &g_, 0, 1, MAT_COP_BV_OUT, &pool_), 0);
    ASSERT_EQ(mat_cop_shape_to_graph(&nothing[1], &g_, 0, 1, MAT_COP_BV_OUT, &pool_), 0);
    EXPECT_EQ(g_.num, 1);
    const shape sq = rect_op(0, 0, 10, 10, 1).shape;
    ASSERT_EQ(mat_cop_shape_to_graph(&sq, &g_, 0, 1, MAT_COP_BV_IN, &pool_), 0);
    // The circle's one edge and the rectangle's four. The new edges carry the value passed in,
    // here MAT_COP_BV_IN.
    EXPECT_EQ(g_.num, 5);
    EXPECT_EQ(mat_cop_bv2(&edges()[g_.last]), MAT_COP_BV_IN);

    cont_op seg;
    memset(&seg, 0, sizeof seg);
    seg.shape.type = MAT_SHAPE_SEG;
    EXPECT_EQ(to_graph(seg.shape, 0), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("shape->type != shape->type"), 1);
}

// A nearly upright line moves to the x of its midpoint and keeps both y values: (0, 0) to (300,
// 100000) goes to x = 150. A nearly flat one does the same in y, 351 / 2 giving 175. The tiny line
// to (10, 15) is snapped both ways and shrinks to the point (5, 7), while (100, 150) is left as it
// is.
TEST_F(CopGraph, StrokeSnappingCases)
{
    struct Row {
        mat_seg in;
        int r;
        mat_seg out;
    } rows[] = {
        {{{0, 0}, {300, 100000}}, 500, {{150, 0}, {150, 100000}}},
        {{{0, 0}, {200, 30000}}, 1500, {{100, 0}, {100, 30000}}},
        {{{0, 0}, {10, 15}}, 1500, {{5, 7}, {5, 7}}},
        {{{0, 0}, {100, 150}}, 1500, {{0, 0}, {100, 150}}},
        {{{0, 0}, {300, 400000}}, 1500, {{150, 0}, {150, 400000}}},
        {{{-7, 5}, {8, 1000000}}, 100, {{0, 5}, {0, 1000000}}},   /* midpoint toward zero */
        {{{0, 0}, {400000, 351}}, 1016, {{0, 175}, {400000, 175}}},
        {{{0, 0}, {1000, 351}}, 1015, {{0, 175}, {1000, 175}}}, /* t = 607 */
        {{{0, 0}, {1000, 700}}, 1015, {{0, 0}, {1000, 700}}},
    };
    for (const Row &row : rows) {
        mat_seg s = row.in;
        mat_cop_snap_line(&s, row.r);
        EXPECT_EQ(s.ps.x, row.out.ps.x) << row.in.pe.x << " " << row.in.pe.y;
        EXPECT_EQ(s.ps.y, row.out.ps.y) << row.in.pe.x << " " << row.in.pe.y;
        EXPECT_EQ(s.pe.x, row.out.pe.x) << row.in.pe.x << " " << row.in.pe.y;
        EXPECT_EQ(s.pe.y, row.out.pe.y) << row.in.pe.x << " " << row.in.pe.y;
    }

    /* Through the graph: normal precision snaps, ultra-high does not. */
    const shape stroke = line_shape(0, 0, 300, 100000, 500, MAT_CAP_ROUND);
    mat__cop_set_normal_prec();
    ASSERT_EQ(to_graph(stroke, 0), 0);
    // Snapped to x = 150, the stroke of half width 500 reaches from -350 to 650. Unsnapped, it
    // reaches from about -500 to 800, which the looser bounds below allow for.
    EXPECT_EQ(g_.limits.x_min, -350.0);
    EXPECT_EQ(g_.limits.x_max, 650.0);
    mat__cop_set_ultra_hi_prec();
    ASSERT_EQ(to_graph(stroke, 0), 0);
    EXPECT_LT(g_.limits.x_min, -499.0);
    EXPECT_GT(g_.limits.x_max, 799.0);
    // Puts the global setting back so that later tests do not run in ultra-high precision.
    mat__cop_set_normal_prec();
    /* The caller's operand is never changed. */
    EXPECT_EQ(stroke.s.line.seg.pe.x, 300);
}

TEST_F(CopGraph, ArcRecordsAndTheirChecks)
{
    mat_cont_struc rec;
    memset(&rec, 0, sizeof rec);
    MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_CURVE);
    rec.e.curve.ps = {5, 5};
    rec.e.curve.pe = {5, 5};
    rec.e.curve.pc = {5, 5};
    // With start, end and centre in one point the arc has no radius. It is accepted but adds no
    // edge.
    ASSERT_EQ(mat_cop_add_edge(MAT_COP_BV_OUT, &rec, &g_, 0, &pool_), 0);
    EXPECT_EQ(g_.num, 0);
    // Now the start lies on the centre and the end does not, so no radius fits both and the record
    // is refused.
    rec.e.curve.pe = {9, 5};
    EXPECT_EQ(mat_cop_add_edge(MAT_COP_BV_OUT, &rec, &g_, 0, &pool_), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("xe == xc && ye == yc"), 1);
    MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_LIM);
    EXPECT_EQ(mat_cop_add_edge(MAT_COP_BV_OUT, &rec, &g_, 0, &pool_), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("type != type"), 1);

    /* A 40-unit piece of an arc of radius 4e7: its end directions differ
     * by 1e-6 rad, yet it is no full circle. */
    MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_CURVE);
    rec.e.curve.pc = {0, 0};
    rec.e.curve.ps = {40000000, 0};
    rec.e.curve.pe = {40000000, 40};
    rec.e.curve.flags = 0;
    ASSERT_EQ(mat_cop_add_edge(MAT_COP_BV_OUT, &rec, &g_, 0, &pool_), 0);
    // The reference is used up before the next add, which could grow the pool. The later checks
    // look their record up anew.
    const local_edge &e = edges()[g_.last];
    EXPECT_NEAR(e.cons.curve.sweep, 1e-6, 1e-12);
    // Over 1e-6 rad at radius 4e7 the arc bends by only about 2e-5 units in x. Taken for a full
    // circle, its box would be 8e7 wide.
    EXPECT_LT(e.limits.x_max - e.limits.x_min, 1.0);
    rec.e.curve.flags = MAT_CURVE_CW_BIT;
    ASSERT_EQ(mat_cop_add_edge(MAT_COP_BV_OUT, &rec, &g_, 0, &pool_), 0);
    // Clockwise between the same points is the long way round, a full turn less 1e-6 and negative.
    EXPECT_NEAR(edges()[g_.last].cons.curve.sweep, 1e-6 - 2 * M_PI, 1e-12);
    ASSERT_EQ(mat_cop_add_edge(MAT_COP_BV_OUT, &rec, &g_, 1, &pool_), 0); /* reversed: ccw from (4e7, 40) */
    EXPECT_NEAR(edges()[g_.last].cons.curve.sweep, 2 * M_PI - 1e-6, 1e-12);
}

/* ---- snapping after a step ---- */

TEST_F(CopGraph, SnappingRoundsRemovesAndSnapsRadii)
{
    /* Builds arcs straight into the pool, each on the touched list. */
    auto arc = [&](dpt ps, dpt pe, dpt pc, int cw) {
        int i = -1;
        EXPECT_EQ(mat_cop_alloc_edge(&pool_, &i), 0);
        local_edge *e = &edges()[i];
        e->curve.ps = ps;
        e->curve.pe = pe;
        e->curve.pc = pc;
        e->curve.flags = cw ? MAT_CURVE_CW_BIT : 0;
        e->type = MAT_CONT_TYPE_CURVE;
        double r;
        // The radius comes first, as the limits are computed from it.
        EXPECT_EQ(mat__trans_dcurve_round(&e->curve, &r), 0);
        e->cons.curve.r = r;
        EXPECT_EQ(mat__trans_dcurve_limits(&e->curve, r, &e->limits), 0);
        EXPECT_EQ(mat_cop_arc_angles(e), 0);
        // The values start as boundary so that finding them set to out afterwards proves that the
        // snapping reset them.
        mat_cop_set_bvs(e, MAT_COP_BV_BOUNDARY);
        EXPECT_EQ(mat_cop_append_edge(i, &pool_, &g_, e, 0), 0);
        mat_cop_touch_edge(&g_, &pool_, i);
        return i;
    };
    // Placing the centre sqrt(2 * R * d) off the line through the ends makes the radius about R +
    // d. Here d is 3e-5 and the radius is snapped to the whole number 10160. For the next arc d is
    // 5e-5 and 10001.00005 is kept.
    const int a1 = arc({10160, 0}, {-10160, 0}, {0, sqrt(2 * 10160 * 3e-5)}, 0);
    const int a2 = arc({10001, 0}, {-10001, 0}, {0, sqrt(2 * 10001 * 5e-5)}, 0);
    const int a3 = arc({40000000.2, 0.4}, {40000000.3, 40.1}, {0.4, 0}, 0);
    // Both ends round to (30000, 5), so this edge has no length left and must be removed.
    const int dot = add_seg(30000.2, 5.1, 30000.4, 5.3);
    mat_cop_touch_edge(&g_, &pool_, dot);
    const int seg = add_seg(-20000.4, 3.5, 20000.6, -3.49);
    mat_cop_touch_edge(&g_, &pool_, seg);
    /* A sliver of an arc of radius 1e6 across its rightmost point: its
     * ends round to one point but its box does not, and read as a circle
     * it would cover the whole disc. */
    const double rs = 1000000.50000005, xs = 40000000.0 + sqrt(rs * rs - 0.45 * 0.45);
    const int sliver = arc({xs, -0.45}, {xs, 0.45}, {40000000.0, 0.0}, 0);
    // This edge would also round to a point, but it is not on the touched list. It shows which
    // edges a union step looks at.
    const int untouched = add_seg(0, 0, 0.2, 0.2);
    EXPECT_EQ(g_.num, 7);
    ASSERT_EQ(mat_round(xs), 41000000);
    ASSERT_EQ(mat_round(edges()[sliver].limits.x_max), 41000001);

    // For a union only the touched edges are snapped. The dot and the sliver go, and the untouched
    // edge stays with its ends unrounded.
    ASSERT_EQ(mat_cop_snap_edges(&g_, &pool_, MAT_COP_OP_UNION), 0);
    EXPECT_EQ(chain(), (std::vector<int>{a1, a2, a3, seg, untouched}));
    EXPECT_EQ(edges()[a1].cons.curve.r, 10160.0);
    EXPECT_NEAR(edges()[a2].cons.curve.r, 10001.00005, 1e-9);
    EXPECT_EQ(edges()[a3].curve.ps.x, 40000000.0);
    EXPECT_EQ(edges()[a3].curve.pe.y, 40.0);
    // After rounding, the ends of this short arc are still 40 units apart, so the sweep must stay
    // near 1e-6 and not turn into a full circle or change sign.
    EXPECT_GT(edges()[a3].cons.curve.sweep, 0.0);
    EXPECT_LT(edges()[a3].cons.curve.sweep, 2e-6);
    EXPECT_EQ(edges()[seg].curve.ps.x, -20000.0);
    EXPECT_EQ(edges()[seg].curve.ps.y, 4.0);
    EXPECT_EQ(edges()[seg].curve.pe.y, -3.0);
    for (int i : {a1, a2, a3, seg}) {
        EXPECT_EQ(mat_cop_bv1(&edges()[i]), MAT_COP_BV_OUT);
        EXPECT_EQ(mat_cop_bve(&edges()[i]), MAT_COP_BV_OUT);
        EXPECT_FALSE(mat_cop_touched(&edges()[i]));
    }
    EXPECT_EQ(g_.first_touched, -1);
    EXPECT_EQ(g_.num_touched, 0);
    /* The removed sliver held the graph's x_max: the limits were rebuilt. */
    EXPECT_LT(g_.limits.x_max, 40000001.0);

    /* Any other op walks the whole graph, the untouched dot included. */
    ASSERT_EQ(mat_cop_snap_edges(&g_, &pool_, MAT_COP_OP_INTERSECT), 0);
    EXPECT_EQ(chain(), (std::vector<int>{a1, a2, a3, seg}));
    // The leftmost edge is now the segment, whose start was rounded from -20000.4 to -20000.
    EXPECT_EQ(g_.limits.x_min, -20000.0);
}

} // namespace
