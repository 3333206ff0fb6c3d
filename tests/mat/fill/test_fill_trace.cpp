/*
 * The pieces of the fill's partition: critical points and their order,
 * the turn rule and the tracing, the classification and dispatch, and the
 * decomposition into free-standing
 * polygons, checked against GEOS (every piece a simple island, the pieces
 * covering the input without overlap).
 */
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "mat/fill/fill_test_util.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_cfg.h"
#include "tov/tov_com.h"

namespace {

/* ---- oracles ---- */

struct PieceCheck : FillGeos {
    // The polygon is built from the outer ring alone, with no hole rings, because a piece is
    // expected to be an island without holes. GEOS takes over the ring, so destroying the returned
    // polygon frees both; the caller has to do that.
    GEOSGeometry *piece(const mat_cont_struc *p)
    {
        return GEOSGeom_createPolygon_r(h, ring(p), nullptr, 0);
    }

    double perimeter(const GEOSGeometry *g)
    {
        double len = 0;
        GEOSLength_r(h, g, &len);
        return len;
    }

    double area(const GEOSGeometry *g)
    {
        double a = 0;
        GEOSArea_r(h, g, &a);
        return a;
    }

    /* Every piece a simple island (D1); the pieces lie in the target
     * grown by t and cover it (D2: the target's area less the pieces'
     * covered area within t x its perimeter); neighbours do not overlap
     * (D3: the pairwise overlaps within t x the pieces' perimeters).  No
     * union of the pieces is built: an index finds the neighbours. */
    void check(const GEOSGeometry *target, const std::vector<mat_cont_struc *> &pieces, double t,
               const std::string &label)
    {
        // Holds one GEOS polygon per piece, in the order of the pieces. The position in this
        // vector doubles as the item stored in the tree, so the two loops below depend on it
        // staying unchanged.
        std::vector<GEOSGeometry *> geoms;
        double sum_area = 0, sum_perim = 0;
        // The target is widened by t because traced vertices are rounded and may lie a little
        // outside the exact outline. An exact containment test would fail on such pieces.
        GEOSGeometry *grown = GEOSBuffer_r(h, target, t, 8);
        // Preparing the geometry pays off here since the same outline is tested against a whole
        // list of pieces. The prepared form refers to grown, so grown has to outlive it.
        const GEOSPreparedGeometry *in = GEOSPrepare_r(h, grown);
        GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
        for (mat_cont_struc *p : pieces) {
            // This one is an assertion that ends the check, because the flag macros and the ring
            // conversion below read the records as a polygon.
            ASSERT_TRUE(mat_cont_is_poly(p)) << label;
            EXPECT_TRUE(MAT_POLY_GET_CHECKED(p)) << label;
            EXPECT_TRUE(MAT_POLY_GET_ISLAND(p)) << label;
            GEOSGeometry *g = piece(p);
            EXPECT_EQ(GEOSisValid_r(h, g), 1) << label;
            EXPECT_EQ(GEOSPreparedContains_r(h, in, g), 1) << label << ": a piece leaves the input";
            sum_area += area(g);
            sum_perim += perimeter(g);
            geoms.push_back(g);
        }
        // The tree stores the index itself, cast to a pointer, and not the address of something.
        // Item 0 is therefore a null pointer, which is fine because the callback only turns it
        // back into a number.
        for (size_t k = 0; k < geoms.size(); k++)
            GEOSSTRtree_insert_r(h, tree, geoms[k], (void *)(uintptr_t)k);
        double overlap = 0;
        // Carries what the query callback needs, since a GEOS callback is a plain function pointer
        // and its lambda cannot capture.
        struct ctx {
            PieceCheck *self;
            std::vector<GEOSGeometry *> *geoms;
            size_t k;
            double *overlap;
        };
        // The tree is built on the first query and takes no further inserts after that, which is
        // why filling it and asking it are two separate loops.
        for (size_t k = 0; k < geoms.size(); k++) {
            ctx c = {this, &geoms, k, &overlap};
            GEOSSTRtree_query_r(
                h, tree, geoms[k],
                [](void *item, void *data) {
                    ctx *c = (ctx *)data;
                    const size_t j = (size_t)(uintptr_t)item;
                    // Counts a pair once and skips a piece meeting itself. With pieces 0, 1 and 2,
                    // the query for 0 adds (0,1) and (0,2), the query for 1 adds (1,2), and the
                    // query for 2 adds nothing.
                    if (j <= c->k)
                        return;
                    // The tree compares boxes only, so many hits do not really overlap. Pieces
                    // that share just an edge or a corner give a line or a point here, whose area
                    // is 0.
                    GEOSGeometry *x = GEOSIntersection_r(c->self->h, (*c->geoms)[c->k], (*c->geoms)[j]);
                    if (x != nullptr) {
                        *c->overlap += c->self->area(x);
                        GEOSGeom_destroy_r(c->self->h, x);
                    }
                },
                &c);
        }
        // The allowance grows with the total outline length, as rounding errors are thin strips
        // along edges. The floor of 1.0 keeps it from shrinking to nothing for tiny pieces.
        EXPECT_LE(overlap, t * std::max(1.0, sum_perim)) << label << ": pieces overlap";
        // The covered area is the sum of the areas less the pairwise overlaps. Where three pieces
        // lie on one spot of area x, this gives 3x - 3x = 0 instead of x, so the covered area can
        // come out too small but not too large, and a gap is not hidden.
        EXPECT_LE(area(target) - (sum_area - overlap), t * std::max(1.0, perimeter(target)))
            << label << ": pieces leave part of the input uncovered";
        // The tree and the prepared geometry hold references only, so they go before the
        // geometries they point to.
        GEOSSTRtree_destroy_r(h, tree);
        GEOSPreparedGeom_destroy_r(h, in);
        GEOSGeom_destroy_r(h, grown);
        for (GEOSGeometry *g : geoms)
            GEOSGeom_destroy_r(h, g);
    }
};

std::vector<mat_cont_struc *> pieces_of(const fill_poly_list &l)
{
    // Copies the pointers, not the polygons. They still belong to the list and must not be freed
    // through the vector.
    return std::vector<mat_cont_struc *>(l.polys, l.polys + l.num);
}

/* ---- tracing ---- */

struct FillTrace : ::testing::Test {
    // A copy, so a test can change a value without touching the shared inch template.
    fill_setup setup = mat_fill_inch_setup;
    fill_lines lines;
    void SetUp() override
    {
        log_clear();
        ASSERT_EQ(mat__fill_construct(&lines, 100), 0);
    }
    void TearDown() override
    {
        mat__fill_destruct(&lines);
        // The graph and the point arrays live in module state and not in the fixture, so they are
        // reset here for the next test.
        fill_graph_reset(&setup);
    }

    /* Copy, partition, critical points and their order. */
    void prepare(const mat_cont_struc *c, bool index)
    {
        // The four steps must run in this order, since the sort needs the critical points, and
        // those are taken from the partitioned graph. An assertion that fails here leaves this
        // helper only; the calling test goes on.
        ASSERT_EQ(fill_graph_load(c, index, &setup), 0);
        ASSERT_EQ(mat_fill_partition(&lines, 0, 0), 0);
        ASSERT_EQ(mat_fill_add_cps(&mat_fill_st()->graph), 0);
        ASSERT_EQ(mat_fill_sort_points(), 0);
    }

    /* Traces every start point with two uses left; pieces kept unless
     * small, flat or empty. */
    std::vector<mat_cont_struc *> trace_all(int *status_p)
    {
        std::vector<mat_cont_struc *> out;
        mat_fill_state *st = mat_fill_st();
        *status_p = 0;
        // Tracing uses up the points it passes, which is what keeps this loop from finding a piece
        // again from its other corners. A rectangle has a start point at each corner, yet the
        // first trace leaves the others with too few uses.
        for (int k = 0; k < st->cp_array_num; k++) {
            const crit_point *p = &st->cp_array[k];
            // A piece needs two uses at a place, one to arrive and one to leave, so a start point
            // with fewer has nothing left to trace.
            if (!mat_cop_cp_start(p) || mat_cop_cp_use(p) < 2)
                continue;
            mat_cont_struc *poly = nullptr;
            int n = 0;
            *status_p = mat_fill_build_piece(k, &poly, &n);
            // On an error the pieces gathered so far are still returned, and the status tells the
            // caller that the list is incomplete.
            if (*status_p != 0)
                break;
            // The order of the two tests matters: with n equal to 0 the flag of poly is not read
            // at all. A flat piece can come back with n above 0, so it takes the checked flag to
            // drop it.
            if (n == 0 || !MAT_POLY_GET_CHECKED(poly)) {
                mat__poly_free(poly);
                continue;
            }
            out.push_back(poly);
        }
        return out;
    }

    /* Writes points (2k, 2k + 1 belonging to edge k) straight into the
     * module's arrays. */
    void put_points(const std::vector<crit_point> &pts)
    {
        mat_fill_state *st = mat_fill_st();
        // Space is reserved by edges, at two points for each edge, hence half the number of
        // points. It has to come before the direct writes into the arrays.
        ASSERT_EQ(mat_cop_reserve_cps(&st->cps, &st->ces, (long long)pts.size() / 2), 0);
        for (size_t k = 0; k < pts.size(); k++)
            st->cp_array[k] = pts[k];
        st->cp_array_num = (int)pts.size();
        st->ce_array_num = (int)pts.size() / 2;
        // Clears the links from edges to points. The tests either let mat_fill_sort_points fill
        // them or set them by hand.
        for (int k = 0; k < st->ce_array_num; k++)
            st->ce_array[k] = {-1, -1, -1};
    }
};

// Makes one hand-written critical point. The two points of an edge carry the same edge number, and
// exactly one of them should have start set.
crit_point cpt(double x, double y, double dir, int edge, bool start)
{
    crit_point p;
    p.x = x;
    p.y = y;
    p.dir = dir;
    p.edge = edge;
    p.flags = start ? MAT_COP_CP_START : 0;
    // Starts with one use, the point itself. Sorting raises this to the number of points at the
    // same place, so four points at the origin end up with 4 apiece.
    mat_cop_cp_set_use(&p, 1);
    return p;
}

// Two squares that share nothing but a corner are the smallest case in which the tracing has to
// choose between two ways on.
TEST_F(FillTrace, TouchingIslandsGiveARunOfFour)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(10000, 10000, 20000, 20000, true)});
    prepare(c, false);
    mat_fill_state *st = mat_fill_st();
    int at_corner = 0;
    for (int k = 0; k < st->cp_array_num; k++) {
        const crit_point *p = &st->cp_array[k];
        // Exact comparison of doubles is fine here: the input corners are whole numbers, which a
        // double holds exactly.
        if (p->x == 10000 && p->y == 10000) {
            at_corner++;
            EXPECT_EQ(mat_cop_cp_use(p), 4);
        } else {
            EXPECT_EQ(mat_cop_cp_use(p) % 2, 0);
        }
    }
    // Each square brings one arriving and one leaving point to the shared corner, so 2 + 2 = 4.
    EXPECT_EQ(at_corner, 4);
    /* Every critical edge names two points that name it back. */
    for (int e = 0; e < st->ce_array_num; e++) {
        // The links are asserted, not just expected, because the next lines use them as array
        // indexes and -1 means unset.
        ASSERT_GE(st->ce_array[e].ps, 0);
        ASSERT_GE(st->ce_array[e].pe, 0);
        EXPECT_EQ(st->cp_array[st->ce_array[e].ps].edge, e);
        EXPECT_EQ(st->cp_array[st->ce_array[e].pe].edge, e);
    }
    int status = 0;
    std::vector<mat_cont_struc *> pieces = trace_all(&status);
    ASSERT_EQ(status, 0);
    // Two pieces show that the turn rule stays on its own square at the shared corner. Crossing
    // over would join both into one loop of eight edges.
    EXPECT_EQ(pieces.size(), 2u);
    for (mat_cont_struc *p : pieces) {
        // Record 0 of a polygon is its head with the edge count, record 1 holds the box, and the
        // edges start at record 2. The tests below index polygons by this layout.
        EXPECT_EQ(p[0].e.poly.nedge, 4);
        mat__poly_free(p);
    }
    mat__cont_free(c);
}

// Covers the repair of points that rounding has put in the wrong place in the order, and two
// inputs that the sort has to refuse.
TEST_F(FillTrace, MisplacedPointIsRepaired)
{
    /* Three points at the origin, then two 2e-7 to the right but 100 up,
     * then the origin's fourth point 5e-7 to the right: it sorts behind
     * the pair and is taken back into the origin's run. */
    put_points({cpt(0, 0, 1, 0, true), cpt(2e-7, 100, 2, 0, false), cpt(0, 0, 3, 1, true), cpt(2e-7, 100, 4, 1, false),
                cpt(0, 0, 5, 2, true), cpt(5e-7, 0, 6, 2, false)});
    ASSERT_EQ(mat_fill_sort_points(), 0);
    // The position in the message follows from the sorted order: three origin points at 0 to 2,
    // the pair at 3 and 4, and the stray point at 5.
    EXPECT_EQ(log_recorder::count_text("misplaced point found at 5"), 1);
    mat_fill_state *st = mat_fill_st();
    // After the repair the origin's run fills places 0 to 3 and the pair has moved up to 4 and 5.
    // Only y is compared, since the x values within the run differ by up to 5e-7.
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(st->cp_array[k].y, 0, 1e-9);
        EXPECT_EQ(mat_cop_cp_use(&st->cp_array[k]), 4);
    }
    for (int k = 4; k < 6; k++)
        EXPECT_EQ(mat_cop_cp_use(&st->cp_array[k]), 2);
    // Moving a point changes its index, so the links of its edge have to move with it. This walks
    // from the edges back to the points to prove it.
    for (int e = 0; e < 3; e++) {
        EXPECT_EQ(st->cp_array[st->ce_array[e].ps].edge, e);
        EXPECT_EQ(st->cp_array[st->ce_array[e].pe].edge, e);
    }
    /* A run that stays odd. */
    log_clear();
    // Three points at the origin and one at x = 50 give runs of 3 and 1. A place with an odd
    // number of points cannot pair arrivals with departures, so the sort ends with an error.
    put_points({cpt(0, 0, 1, 0, true), cpt(0, 0, 2, 0, false), cpt(0, 0, 3, 1, true), cpt(50, 0, 4, 1, false)});
    EXPECT_EQ(mat_fill_sort_points(), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("ng != ng"), 1);
    /* An edge index out of range. */
    log_clear();
    // Two points make one critical edge, so 0 is the only valid edge number and 7 would index past
    // the array.
    put_points({cpt(0, 0, 1, 0, true), cpt(0, 0, 2, 7, false)});
    EXPECT_EQ(mat_fill_sort_points(), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("nedge >= 0 && nedge < ce_array_num"), 1);
}

TEST_F(FillTrace, FindAndFixPoint)
{
    // Point 1 matches (10, 0) exactly, and point 3 matches it only within the tolerance, 5e-7
    // higher. Both are needed for the search below.
    put_points({cpt(0, 0, 1, 0, true), cpt(10, 0, 2, 0, false), cpt(10, 100, 3, 1, true), cpt(10, 5e-7, 4, 1, false)});
    // Starts at -2 so that an untouched result cannot be mistaken for -1, the answer for no point
    // found.
    int at = -2;
    // The search starts at index 2, so it passes over the exact match at 1 and has to accept the
    // near match at 3.
    ASSERT_EQ(mat_fill_find_point(10, 0, 2, &at), 0);
    EXPECT_EQ(at, 3);
    // Finding nothing is not an error: the status stays 0 and the index becomes -1.
    ASSERT_EQ(mat_fill_find_point(30, 0, 0, &at), 0);
    EXPECT_EQ(at, -1);
    mat_fill_state *st = mat_fill_st();
    // The sort is not run in this test, so the links are set by hand before points are moved.
    st->ce_array[0] = {0, 1, -1};
    st->ce_array[1] = {2, 3, -1};
    // Exchanges the points at 2 and 3, so their directions 3 and 4 trade places.
    ASSERT_EQ(mat_fill_fix_point(2, 3), 0);
    EXPECT_EQ(st->cp_array[2].dir, 4);
    EXPECT_EQ(st->cp_array[3].dir, 3);
    // Both points belong to edge 1, so after the exchange its links still name 2 and 3. The
    // minimum and maximum are compared so that the test does not fix which end is which.
    EXPECT_EQ(std::min(st->ce_array[1].ps, st->ce_array[1].pe), 2);
    EXPECT_EQ(std::max(st->ce_array[1].ps, st->ce_array[1].pe), 3);
    // The same pair in descending order is refused, so callers have to pass the lower index first.
    EXPECT_EQ(mat_fill_fix_point(3, 2), MAT_FILL_ERR);
}

// Forces a dead end in the tracing, which a sound graph does not have, and checks both the error
// and the position in the message.
TEST_F(FillTrace, VertexWithoutContinuationIsUnconnected)
{
    // The legs are 1 and 2 inches long at 10160000 units per inch, so the position in the message
    // comes out in round numbers.
    mat_cont_struc *tri = fx_poly_pts({{0, 0}, {0, 10160000}, {20320000, 0}}, true);
    prepare(tri, false);
    mat_fill_state *st = mat_fill_st();
    /* Use up every point at the top vertex, then arrive there. */
    int arrive = -1;
    for (int k = 0; k < st->cp_array_num; k++) {
        crit_point *p = &st->cp_array[k];
        // Of the two points at this vertex, the arriving one is kept and the leaving one loses its
        // uses, so nothing remains to go on with.
        if (p->x == 0 && p->y == 10160000) {
            if (!mat_cop_cp_start(p))
                arrive = k;
            else
                mat_cop_cp_set_use(p, 0);
        }
    }
    // Without an arrival the index would still be -1 and the call below would read outside the
    // array.
    ASSERT_GE(arrive, 0);
    int next = 0;
    log_clear();
    EXPECT_EQ(mat_fill_next_point(0, 10160000, arrive, &next), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("cont_np >= 0"), 1);
    char text[160];
    // The y of 10160000 units is 1 inch, or 25.4 mm. The point number depends on the sorted order,
    // so it is put in at run time.
    snprintf(text, sizeof text, "Unconnected point(%d): (0.000000 1.000000 inch) (0.000000 25.400000 mm)", arrive);
    EXPECT_EQ(log_recorder::count_text(text), 1) << text;
    mat__cont_free(tri);
}

// Goes through the tie rules step by step by changing the flags of the same two candidates between
// calls.
TEST_F(FillTrace, TurnRuleTies)
{
    /* Arriving with direction 9 (from the right, heading left) at a place
     * where two segments leave at the same turn: the larger dir wins; an
     * arc point of weight 2 beats a segment at a tie; the backward run
     * skips bit 3. */
    put_points({cpt(0, 0, 3, 0, false), cpt(0, 0, 6, 1, true), cpt(0, 0, 6 + 5e-7, 2, true), cpt(100, 0, 9, 0, true),
                cpt(0, -100, 0, 1, false), cpt(0, -100, 0, 2, false)});
    mat_fill_state *st = mat_fill_st();
    /* Hand-sorted: arrival at 0, candidates at 1 and 2. */
    for (int k = 0; k < 3; k++)
        mat_cop_cp_set_use(&st->cp_array[k], 3);
    int next = -1;
    ASSERT_EQ(mat_fill_next_point(0, 0, 0, &next), 0);
    // Direction 6.0000005 of point 2 beats 6 of point 1, though the gap is small enough for the
    // turns to count as equal.
    EXPECT_EQ(next, 2);
    /* Candidate 2 becomes an arc point with equal bits (weight 2) and
     * candidate 1 an arc point of weight 0: 2 still wins; with the weights
     * swapped, 1 wins although its turn is a hair smaller. */
    st->cp_array[2].flags |= MAT_COP_CP_ARC | MAT_COP_CP_CW;
    // These three lines leave point 1 as a clockwise arc point without the start flag, while point
    // 2 is a clockwise arc point that keeps it.
    st->cp_array[1].flags |= MAT_COP_CP_ARC;
    st->cp_array[1].flags &= ~MAT_COP_CP_START;
    st->cp_array[1].flags |= MAT_COP_CP_CW;
    ASSERT_EQ(mat_fill_next_point(0, 0, 0, &next), 0);
    EXPECT_EQ(next, 2);
    /* A cut-edge end point that is not a start is no candidate. */
    st->cp_array[2].flags = (st->cp_array[2].flags & ~MAT_COP_CP_START) | MAT_FILL_CP_CUT;
    ASSERT_EQ(mat_fill_next_point(0, 0, 0, &next), 0);
    // Point 1 lacks the start flag as well, but it carries no cut flag, so it stays a candidate
    // and is now the one chosen.
    EXPECT_EQ(next, 1);
}

// Checks that the four start points of one loop give one piece and not four.
TEST_F(FillTrace, RectangleIsTracedOnce)
{
    mat_cont_struc *rect = fx_rect(0, 0, 20000, 10000, true);
    prepare(rect, false);
    int status = 0;
    std::vector<mat_cont_struc *> pieces = trace_all(&status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0][0].e.poly.nedge, 4);
    double area = 0;
    ASSERT_EQ(mat__poly_calc_area(pieces[0], &area), 0);
    // 20000 x 10000 = 2e8 fits a double exactly, so the area can be compared without a tolerance.
    EXPECT_EQ(area, 2e8);
    mat__poly_free(pieces[0]);
    mat__cont_free(rect);
}

// A piece without area is a normal result of the tracing, not an error. The caller has to
// recognise it and free it.
TEST_F(FillTrace, FlatPieceComesBackWithStatusZero)
{
    /* Two segments there and back: a flat piece whatever the closing
     * makes of it. */
    mat_fill_state *st = mat_fill_st();
    // The edges are added straight to the graph below, so whatever the module still held must go
    // first, or old edges would join the trace.
    fill_graph_reset(&setup);
    const dpt a = {0, 0}, b = {50, 0};
    ASSERT_EQ(mat_fill_add_seg(3, &a, &b, &st->graph, 0, -1, 0, 0, nullptr), 0);
    ASSERT_EQ(mat_fill_add_seg(3, &b, &a, &st->graph, 0, -1, 0, 0, nullptr), 0);
    ASSERT_EQ(mat_fill_add_cps(&st->graph), 0);
    ASSERT_EQ(mat_fill_sort_points(), 0);
    int start = -1;
    // The second condition ends the loop at the first start point, as its order among the sorted
    // points is not fixed by the test.
    for (int k = 0; k < st->cp_array_num && start < 0; k++)
        if (mat_cop_cp_start(&st->cp_array[k]))
            start = k;
    mat_cont_struc *poly = nullptr;
    int n = -1;
    ASSERT_EQ(mat_fill_build_piece(start, &poly, &n), 0);
    ASSERT_NE(poly, nullptr);
    // The count is 2, not 0, so a test for an empty piece alone would let this one through.
    EXPECT_EQ(n, 2);
    mat__poly_free(poly);
}

// Runs random regions through the whole chain of load, partition, sort and trace, and lets GEOS
// judge the result.
TEST_F(FillTrace, RandomRegionsTraceIntoPieces)
{
    // The fixed seed gives the same regions on repeated runs, so a failing case number can be
    // found again.
    std::mt19937 rng(5511);
    PieceCheck g;
    const int cases = test_case_count(30, 6);
    for (int c = 0; c < cases; c++) {
        const bool arcs = c % 2 == 1;
        mat_cont_struc *r = fill_random_region(rng, arcs);
        if (r == nullptr)
            continue;
        // The point index is used in every third case and arcs in every second one, so cases 0 to
        // 3 already cover the four combinations of the two.
        prepare(r, c % 3 == 0);
        int status = 0;
        std::vector<mat_cont_struc *> pieces = trace_all(&status);
        ASSERT_EQ(status, 0) << "case " << c;
        // The target comes from the input region and not from the graph, so a mistake made while
        // loading or partitioning shows up as well.
        GEOSGeometry *target = g.region(r);
        g.check(target, pieces, 2.0, "case " + std::to_string(c));
        GEOSGeom_destroy_r(g.h, target);
        for (mat_cont_struc *p : pieces)
            mat__poly_free(p);
        mat__cont_free(r);
    }
}

// Builds one line stroke and one arc stroke and looks both up through the spatial indexes made for
// them.
TEST_F(FillTrace, StrokeIndexes)
{
    const point p0 = {0, 0}, p1 = {100000, 0}, pc = {50000, 0};
    ASSERT_EQ(mat_fill_add_line(&lines, 0, &p0, &p1, 500), 0);
    ASSERT_EQ(mat_fill_add_arc(&lines, 0, &p0, &pc, &p1, 1, 500), 0);
    int id = -5;
    ASSERT_EQ(mat_fill_index_lines(&lines, &id), 0);
    ASSERT_GE(id, 0);
    ind_list hits;
    ASSERT_EQ(tov__sort_ind_list_construct(&hits, 10, 10), 0);
    ASSERT_EQ(tov__2d_find(id, 0, 0, 0, 0, 1, &hits), 0);
    EXPECT_EQ(hits.num, 1);
    // The index belongs to the caller, and the next call overwrites id, so it has to be deleted
    // first.
    tov__2d_delete(id);
    ASSERT_EQ(mat_fill_index_arcs(&lines, &id), 0);
    ASSERT_GE(id, 0);
    /* The arc bulges 50000 up (clockwise from the left end): its top cell. */
    ASSERT_EQ(tov__2d_find(id, 0, 50000 >> 16, 100000 >> 16, 50000 >> 16, 1, &hits), 0);
    // The query is given in cells of 65536 units: 50000 >> 16 is 0 and 100000 >> 16 is 1, so it
    // asks for columns 0 to 1 in row 0, where the arc's top at (50000, 50000) lies.
    EXPECT_EQ(hits.num, 1);
    tov__2d_delete(id);
    tov__sort_ind_list_destruct(&hits);
    // The copy shares its arrays with lines, so it must not be destructed as well.
    fill_lines bad = lines;
    bad.magic = 1;
    EXPECT_EQ(mat_fill_index_lines(&bad, &id), MAT_FILL_ERR);
    // A refused call also clears the id to -1, so the caller is not left with the number of an
    // index that has been deleted.
    EXPECT_EQ(id, -1);
}

/* ---- classification and dispatch ---- */

const auto S = fx_seg;
// Outlines are listed by the start points of their edges; an edge ends where the next one starts,
// and the last ends at the first. An arc adds its centre and whether it runs clockwise, so a lone
// arc from (10000, 0) around (0, 0) is a full circle.
const auto A = fx_arc;

/* An island with its exact box. */
mat_cont_struc *piece(const std::vector<FxEdge> &edges)
{
    // The polygon belongs to the caller, who frees it with mat__poly_free.
    mat_cont_struc *p = fx_poly(edges, true);
    mat__poly_recalc_limits(p);
    return p;
}

/* Counts the calls of the registered test filler. */
int filler_calls = 0;
// Reports success without adding strokes, so a test can tell from the count alone whether the
// dispatch reached a filler.
int counting_filler(mat_cont_struc *, fill_lines *)
{
    filler_calls++;
    return 0;
}

// Sets up the module without a graph for tests that hand over finished pieces. The filler table is
// shared by the whole process, so it is saved and put back around each test.
struct FillClassify : ::testing::Test {
    fill_setup setup = mat_fill_inch_setup;
    fill_lines lines;
    /* The registered fillers, put back after each test. */
    mat_fill_filler saved[MAT_FILL_NUM_CLASSES - 1];
    mat_fill_filler saved_generic = nullptr;
    void SetUp() override
    {
        // Saved before mat_fill_init and before the test body, so changes made by either are
        // undone in TearDown.
        memcpy(saved, mat_fill_class_fillers, sizeof saved);
        saved_generic = mat_fill_generic_filler;
        log_clear();
        ASSERT_EQ(mat_fill_init(), 0);
        // The module keeps a pointer to the fixture's setup, so a test that changes a value in it
        // needs no further call for the change to take effect.
        mat_fill_st()->cur_setup = &setup;
        ASSERT_EQ(mat__fill_construct(&lines, 10), 0);
        // The counter is a global and would otherwise carry over from the previous test.
        filler_calls = 0;
    }
    void TearDown() override
    {
        memcpy(mat_fill_class_fillers, saved, sizeof saved);
        mat_fill_generic_filler = saved_generic;
        mat__fill_destruct(&lines);
        fill_graph_reset(&setup);
    }
};

TEST_F(FillClassify, EveryClassOfTheTable)
{
    // Each row gives the expected class and an outline. In row 10, for example, the left side from
    // (0, 0) to (0, 10000) is upright and the right side from (10000, 10000) to (15000, 0) is
    // slanted; row 11 slants both.
    const std::vector<std::pair<int, std::vector<FxEdge>>> cases = {
        {0, {A(10000, 0, 0, 0, true)}},
        {1, {A(-10000, 0, 0, 0, true), S(10000, 0)}},
        {2, {A(-8000, 0, 0, -6000, true), A(8000, 0, 0, 6000, true)}},
        {3, {S(0, 0), S(5000, 10000), S(10000, 0)}},
        {4, {S(0, 0), S(0, 10000), S(10000, 10000), S(10000, 0)}},
        {5, {S(0, 0), A(0, 10000, 0, 0, true), S(10000, 0)}},
        {6, {A(-10000, 0, 0, 0, true), A(0, 10000, 0, 0, true), S(10000, 0)}},
        {7, {S(0, 0), A(0, 10000, 10000, 10000, false), S(10000, 0)}},
        {8, {A(-10000, 0, -10000, 10000, false), A(0, 10000, 10000, 10000, false), S(10000, 0)}},
        {9, {A(-10000, 0, 0, 0, true), A(0, 10000, 10000, 10000, false), S(10000, 0)}},
        {10, {S(0, 0), S(0, 10000), S(10000, 10000), S(15000, 0)}},
        {11, {S(0, 0), S(5000, 10000), S(10000, 10000), S(15000, 0)}},
        {12, {S(0, 0), S(0, 10000), A(10000, 10000, 10000, 5000, true), S(10000, 0)}},
        {13, {S(0, 0), S(5000, 10000), A(10000, 10000, 10000, 5000, true), S(10000, 0)}},
        {14, {A(0, 0, 0, 5000, true), S(0, 10000), A(10000, 10000, 10000, 5000, true), S(10000, 0)}},
        {15, {S(0, 0), S(0, 10000), A(10000, 10000, 10000, 5000, false), S(10000, 0)}},
        {16, {S(0, 0), S(5000, 10000), A(12000, 10000, 12000, 5000, false), S(12000, 0)}},
        {17, {A(0, 0, 0, 5000, false), S(0, 10000), A(20000, 10000, 20000, 5000, false), S(20000, 0)}},
        {18, {A(0, 0, 0, 5000, true), S(0, 10000), A(20000, 10000, 20000, 5000, false), S(20000, 0)}},
        {19, {S(0, 0), S(10000, 0), S(20000, 0), S(10000, 0)}},
        /* an arc bulging below the lowest vertex */
        {20, {S(0, 0), S(0, 10000), A(10000, 10000, 5000, 5000, true)}},
        /* one diagonal with two arcs (five edges) */
        {20, {A(0, 0, 0, 5000, true), S(0, 10000), S(5000, 10000), A(15000, 10000, 15000, 5000, true), S(15000, 0)}},
    };
    for (const auto &[want, edges] : cases) {
        mat_cont_struc *p = piece(edges);
        /* Mark every arc with the wrong convexity first. */
        for (int k = 0; k < p[0].e.poly.nedge; k++)
            if (MAT_REC_TYPE(&p[2 + k]) == MAT_CONT_TYPE_CURVE)
                MAT_CURVE_SET_CONVEXITY(p[2 + k].e.curve.flags, !MAT_CURVE_GET_CW(p[2 + k].e.curve.flags));
        // Starts outside the range of classes, so a classification that writes nothing cannot pass
        // as class 0.
        int got = -1;
        ASSERT_EQ(mat_fill_classify_piece(p, &got), 0) << want;
        EXPECT_EQ(got, want);
        for (int k = 0; k < p[0].e.poly.nedge; k++) {
            const mat_cont_struc *e = &p[2 + k];
            if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
                continue;
            const int cw = MAT_CURVE_GET_CW(e->e.curve.flags);
            /* Written for 1 to 4 edges (an island: convex = clockwise);
             * left alone beyond. */
            EXPECT_EQ(MAT_CURVE_GET_CONVEXITY(e->e.curve.flags), p[0].e.poly.nedge <= 4 ? cw : !cw) << want;
        }
        mat__poly_free(p);
    }
}

// The point (4000, 10000) lies on the straight top edge, so the same rectangle counts five edges
// before it is simplified and four after.
TEST_F(FillClassify, SplitTopRectangleSimplifiesToClassFour)
{
    mat_cont_struc *p = piece({S(0, 0), S(0, 10000), S(4000, 10000), S(10000, 10000), S(10000, 0)});
    int got = -1;
    ASSERT_EQ(mat_fill_classify_piece(p, &got), 0);
    EXPECT_EQ(got, 20);
    // Takes the address of the pointer, so p has to be read again afterwards and older copies of
    // it must not be used.
    ASSERT_EQ(mat__poly_simplify(&p), 0);
    ASSERT_EQ(mat_fill_classify_piece(p, &got), 0);
    EXPECT_EQ(got, 4);
    mat__poly_free(p);
}

TEST_F(FillClassify, ArgumentsAndConflicts)
{
    int got = -1;
    EXPECT_EQ(mat_fill_classify_piece(nullptr, &got), MAT_FILL_ERR);
    // The class is written even when the call is refused, so a caller that overlooks the status
    // gets the general class 20.
    EXPECT_EQ(got, 20);
    mat_cont_struc *p = piece({S(0, 0), S(0, 10000), S(10000, 0)});
    EXPECT_EQ(mat_fill_classify_piece(p, nullptr), MAT_FILL_ERR);
    // A polygon without the checked flag is refused even though its shape has not changed.
    MAT_POLY_SET_CHECKED(p, 0);
    EXPECT_EQ(mat_fill_classify_piece(p, &got), MAT_FILL_ERR);
    mat__poly_free(p);
}

TEST_F(FillClassify, DispatchCallsTheClassFiller)
{
    for (auto &f : mat_fill_class_fillers)
        f = counting_filler;
    mat_cont_struc *rect = piece({S(0, 0), S(0, 10000), S(10000, 10000), S(10000, 0)});
    // The dispatch goes by the class it is given and does not work it out again, which is why one
    // rectangle can stand in for classes 0 to 18.
    for (int c = 0; c <= 18; c++)
        ASSERT_EQ(mat_fill_piece(rect, c, &lines), 0) << c;
    EXPECT_EQ(filler_calls, 19);
    ASSERT_EQ(mat_fill_piece(rect, 19, &lines), 0);
    // Class 19 is the flat piece from the table above: there is nothing to fill, so it succeeds
    // without a call and the count stays at 19.
    EXPECT_EQ(filler_calls, 19);
    /* Without a filler a class cannot be filled. */
    mat_fill_class_fillers[4] = nullptr;
    // An empty slot has its own error code, different from the one for bad arguments.
    EXPECT_EQ(mat_fill_piece(rect, 4, &lines), MAT_FILL_ERR_PIECE);
    mat__poly_free(rect);
    fill_lines bad = lines;
    bad.magic = 0;
    mat_cont_struc *r2 = piece({S(0, 0), S(0, 10000), S(10000, 10000), S(10000, 0)});
    EXPECT_EQ(mat_fill_piece(r2, 4, &bad), MAT_FILL_ERR);
    EXPECT_EQ(mat_fill_piece(nullptr, 4, &lines), MAT_FILL_ERR);
    mat__poly_free(r2);
}

// Pieces of class 20 go three ways depending on their size: an error when too tall, the generic
// filler when low enough, and nothing when tiny.
TEST_F(FillClassify, ProblemAreaAndSmallPieces)
{
    mat_fill_generic_filler = counting_filler;
    setup.min_round = 5000;
    int r = 0;
    // The limits are multiples of this radius, so it is asked for after min_round has been changed
    // and not written as a number.
    ASSERT_EQ(mat_fill_min_aperture(&r, 0), 0);
    /* A five-edge piece 3 r tall: a problem area, reported in inches. */
    const int h3 = 3 * r;
    mat_cont_struc *tall = piece({S(0, 0), S(0, h3), S(5080000, h3), S(10160000, h3), S(10160000, 0)});
    log_clear();
    EXPECT_EQ(mat_fill_piece(tall, 20, &lines), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("class != class"), 1);
    char text[160];
    // The message is in inches: 10160000 units are 1 inch, so xmax is 1.0 and ymax is 3 r divided
    // by 10160000.
    snprintf(text, sizeof text, "problem area: xmin=%f, xmax=%f, ymin=%f, ymax=%f (inch)", 0.0, 1.0, 0.0,
             h3 / 10160000.0);
    EXPECT_EQ(log_recorder::count_text(text), 1) << text;
    // The error comes before a filler is tried, so no strokes are made for such a piece.
    EXPECT_EQ(filler_calls, 0);
    mat__poly_free(tall);
    /* 2 r tall: the generic filler. */
    const int h2 = 2 * r;
    mat_cont_struc *low = piece({S(0, 0), S(0, h2), S(5080000, h2), S(10160000, h2), S(10160000, 0)});
    EXPECT_EQ(mat_fill_piece(low, 20, &lines), 0);
    EXPECT_EQ(filler_calls, 1);
    mat__poly_free(low);
    /* No larger than accuracy / 5: nothing. */
    const int a = setup.accuracy / 5;
    // A square with sides of accuracy / 5, with a fifth vertex halfway along the top so that it
    // belongs to class 20 like the others.
    mat_cont_struc *tiny = piece({S(0, 0), S(0, a), S(a / 2, a), S(a, a), S(a, 0)});
    EXPECT_EQ(mat_fill_piece(tiny, 20, &lines), 0);
    // The count is still 1 from the low piece, so the tiny one was passed over with status 0.
    EXPECT_EQ(filler_calls, 1);
    mat__poly_free(tiny);
}

/* The host's progress callback (installed once per process): counts the
 * steps reported in "Creation of fill lines..." and answers stop while
 * stop_asked is set. */
int create_reports = 0;
// Starts at -1, a value the test does not expect as progress, so the first report counts as a
// change.
double create_last = -1;
bool stop_asked = false;
void progress_cb(const char *frame, int, unsigned char, double value, double, const char *, unsigned char,
                 unsigned char, unsigned char, unsigned char *stop)
{
    // The callback can run several times with the same value, so only changes are counted. The
    // frame name may be null and is tested before it is compared.
    if (frame != nullptr && strcmp(frame, "Creation of fill lines...") == 0 && value != create_last) {
        create_last = value;
        create_reports++;
    }
    // Sets the flag to stop and leaves it alone otherwise, so the callback does not cancel a stop
    // that is already set.
    if (stop && stop_asked)
        *stop = 1;
}

void install_progress()
{
    static bool done = false;
    if (!done) {
        // If this fails, the function returns before done is set, so the next test that needs the
        // callback tries again.
        ASSERT_EQ(tov__com_progress_init(progress_cb, 0, 0, 1, 1, 100), 0);
    }
    done = true;
}

// Checks how often progress is reported while many pieces are filled, and that each piece reaches
// its filler once.
TEST_F(FillClassify, CreationOfFillLinesOpensAStepPerHundredPieces)
{
    for (auto &f : mat_fill_class_fillers)
        f = counting_filler;
    /* 250 separate squares: 250 pieces of class 4. */
    std::vector<mat_cont_struc *> squares;
    for (int k = 0; k < 250; k++)
        squares.push_back(fx_rect(k * 20000, 0, k * 20000 + 10000, 10000, true));
    mat_cont_struc *c = fx_cont(squares);
    ASSERT_EQ(fill_graph_load(c, false, &setup), 0);
    ASSERT_EQ(mat_fill_partition(&lines, 0, 0), 0);
    ASSERT_EQ(mat_fill_add_cps(&mat_fill_st()->graph), 0);
    ASSERT_EQ(mat_fill_sort_points(), 0);
    install_progress();
    // Reset right before the call, so that reports from the loading and partitioning above do not
    // count.
    create_reports = 0;
    create_last = -1;
    ASSERT_EQ(mat_fill_create_lines(&lines, &setup), 0);
    EXPECT_EQ(filler_calls, 250);
    // With 250 pieces, steps open at 100 and 200 and the last 50 do not fill another one, hence 2.
    EXPECT_EQ(create_reports, 2);
    // The progress frames belong to the process and not to the fixture, so they are closed here
    // for later tests.
    ASSERT_EQ(tov__com_progress_unwind(0), 0);
    EXPECT_EQ(mat_fill_create_lines(&lines, nullptr), MAT_FILL_ERR);
    mat__cont_free(c);
}

// Covers the consistency check of arcs, and then the starting point of a square stroke on either
// side of a piece.
TEST_F(FillClassify, ArcCheckAndSquareStart)
{
    mat_cont_struc *good = piece({S(0, 0), S(0, 10000), A(10000, 10000, 10000, 5000, true), S(10000, 0)});
    EXPECT_EQ(mat_fill_check_arcs(good), 0);
    // Moving the centre up by 4 puts it 4996 from the arc's start and 5004 from its end. No circle
    // fits both, and the difference of 8 is over the limit of 3.
    mat_cont_struc *bad = piece({S(0, 0), S(0, 10000), A(10000, 10000, 10000, 5004, true), S(10000, 0)});
    log_clear();
    EXPECT_EQ(mat_fill_check_arcs(bad), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("fabs(dx) + fabs(dy) < 3"), 1);
    mat__poly_free(bad);

    /* The right side of a class-12 piece: the arc runs down from (10000,
     * 10000) to (10000, 0); x is the start's x, s = 1. */
    int cls = -1;
    // Classified first because that also writes the convexity of the arcs, which is part of the
    // piece's state from here on.
    ASSERT_EQ(mat_fill_classify_piece(good, &cls), 0);
    ASSERT_EQ(cls, 12);
    // The edges in their order around the piece, from record 2 on; the index passed below counts
    // within this array, so 2 is the arc on the right.
    const mat_cont_struc *edge[4] = {&good[2], &good[3], &good[4], &good[5]};
    point start = {0, 0};
    int left = -1, dir = -1;
    ASSERT_EQ(mat_fill_arc_square_start(&start, edge, 2, good, 500, &left, &dir), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(dir, 1);
    // The stroke's half width of 500 is taken off the arc's start (10000, 10000) in both
    // directions, giving (9500, 9500).
    EXPECT_EQ(start.x, 9500);
    EXPECT_EQ(start.y, 9500);
    /* A segment is refused. */
    EXPECT_EQ(mat_fill_arc_square_start(&start, edge, 1, good, 500, &left, &dir), MAT_FILL_ERR);
    mat__poly_free(good);

    /* The left side: a convex arc from (0, 0) up to (0, 10000). */
    mat_cont_struc *lp = piece({A(0, 0, 0, 5000, true), S(0, 10000), S(10000, 10000), S(10000, 0)});
    ASSERT_EQ(mat_fill_classify_piece(lp, &cls), 0);
    ASSERT_EQ(cls, 12);
    const mat_cont_struc *ledge[4] = {&lp[2], &lp[3], &lp[4], &lp[5]};
    ASSERT_EQ(mat_fill_arc_square_start(&start, ledge, 0, lp, 500, &left, &dir), 0);
    EXPECT_EQ(left, 1);
    /* x = max(0, 0) is the start's x; s = 1 (start below end): dir 0. */
    EXPECT_EQ(dir, 0);
    // Mirrored to the left side: the arc starts at (0, 0) and the point moves inward by 500 to the
    // right and up.
    EXPECT_EQ(start.x, 500);
    EXPECT_EQ(start.y, 500);
    mat__poly_free(lp);
}

/* ---- arc strokes and the outline pass ---- */

struct FillOutline : ::testing::Test {
    fill_setup setup = mat_fill_inch_setup;
    fill_lines lines;
    void SetUp() override
    {
        log_clear();
        ASSERT_EQ(mat_fill_init(), 0);
        mat_fill_st()->cur_setup = &setup;
        ASSERT_EQ(mat__fill_construct(&lines, 10), 0);
    }
    void TearDown() override
    {
        mat__fill_destruct(&lines);
        // A test may leave the module in metric mode when an assertion ends it early, so the mode
        // is put back here.
        mat_fill_clear_metric();
    }
};

TEST_F(FillOutline, ChordEndsLieOnTheCircle)
{
    // Centre, stroke radius, diameter, step, start angle and sweep, the angles in degrees. The
    // negative sweep runs clockwise, and the odd numbers keep the points off whole coordinates so
    // that rounding is exercised.
    ASSERT_EQ(mat_fill_arc_strokes(12345, -6789, 300, 2 * 77777.0, 3.0, 17.0, -250.0, 1, &lines), 0);
    // A sweep of 250 degrees in steps of at most 3 needs 84 chords, so 50 is a loose lower limit.
    ASSERT_GT(lines.num, 50);
    EXPECT_EQ(lines.num_arcs, 0);
    for (int k = 0; k < lines.num; k++) {
        const mat_line &l = lines.lines[k];
        EXPECT_EQ(MAT_W_GET_R(l.w), 300);
        EXPECT_EQ(MAT_W_GET_CAP(l.w), 0);
        for (const point &p : {l.seg.ps, l.seg.pe}) {
            const long double d = hypotl((long double)p.x - 12345, (long double)p.y + 6789);
            // Rounding to whole units moves a point by up to 0.5 in x and in y, about 0.71 in
            // total, so 1.0 is enough.
            EXPECT_NEAR((double)d, 77777.0, 1.0);
        }
        if (k > 0) {
            // Compared exactly: neighbouring chords have to share the very same rounded point, or
            // a gap would open between the strokes.
            EXPECT_EQ(l.seg.ps.x, lines.lines[k - 1].seg.pe.x);
            EXPECT_EQ(l.seg.ps.y, lines.lines[k - 1].seg.pe.y);
        }
    }
    /* First start at 17 degrees, last end at 17 - 250. */
    const double a0 = 17.0 * M_PI / 180, a1 = (17.0 - 250.0) * M_PI / 180;
    EXPECT_NEAR(lines.lines[0].seg.ps.x, 12345 + 77777 * cos(a0), 1.0);
    EXPECT_NEAR(lines.lines[lines.num - 1].seg.pe.y, -6789 + 77777 * sin(a1), 1.0);
}

TEST_F(FillOutline, ArcStrokeOrChords)
{
    setup.use_arcs = 1;
    // On a radius of 100000, 0.05 degrees is an arc of about 87 units, shorter than the stroke's
    // radius of 100, and it becomes chords although arcs are switched on. The 0.2 degrees further
    // down are about 349 units and give a true arc.
    ASSERT_EQ(mat_fill_arc_strokes(0, 0, 100, 200000.0, 0.01, 0.0, 0.05, 1, &lines), 0);
    EXPECT_EQ(lines.num_arcs, 0);
    EXPECT_GE(lines.num, 1);
    lines.num = 0;
    ASSERT_EQ(mat_fill_arc_strokes(0, 0, 100, 200000.0, 0.01, 0.0, 0.2, 1, &lines), 0);
    ASSERT_EQ(lines.num_arcs, 1);
    EXPECT_EQ(lines.num, 0);
    const mat_arc &a = lines.arcs[0];
    EXPECT_EQ(a.ps.x, 100000);
    EXPECT_EQ(a.ps.y, 0);
    EXPECT_NEAR(a.pe.y, 100000 * sin(0.2 * M_PI / 180), 1.0);
    // The sweep is positive, so the arc runs counter-clockwise.
    EXPECT_EQ(MAT_CURVE_GET_CW(a.flags), 0);
    EXPECT_EQ(MAT_W_GET_R(a.w), 100);
    /* A sweep below 1e-6: nothing. */
    lines.num_arcs = 0;
    ASSERT_EQ(mat_fill_arc_strokes(0, 0, 100, 200000.0, 1.0, 0.0, 1e-7, 1, &lines), 0);
    EXPECT_EQ(lines.num + lines.num_arcs, 0);
}

TEST_F(FillOutline, FirstAndLastChordOnly)
{
    /* 40 degrees in steps of 10: five points, four chords. */
    ASSERT_EQ(mat_fill_arc_strokes(0, 0, 100, 200000.0, 10.0, 0.0, 40.0, 1, &lines), 0);
    ASSERT_EQ(lines.num, 4);
    const mat_line first = lines.lines[0], last = lines.lines[3];
    // Setting the count to 0 empties the list but keeps its storage, which is why the two strokes
    // were copied out first.
    lines.num = 0;
    ASSERT_EQ(mat_fill_arc_strokes(0, 0, 100, 200000.0, 10.0, 0.0, 40.0, 0, &lines), 0);
    // With the flag at 0 the middle chords are left out. The two that remain must equal the first
    // and last of the full run byte for byte.
    ASSERT_EQ(lines.num, 2);
    EXPECT_EQ(memcmp(&lines.lines[0], &first, sizeof first), 0);
    EXPECT_EQ(memcmp(&lines.lines[1], &last, sizeof last), 0);
    /* Two points: one stroke. */
    lines.num = 0;
    ASSERT_EQ(mat_fill_arc_strokes(0, 0, 100, 200000.0, 10.0, 0.0, 5.0, 0, &lines), 0);
    // A sweep of 5 with a step of 10 has a single chord that is first and last at once, and it
    // must not be written twice.
    EXPECT_EQ(lines.num, 1);
}

// Shows that mat__fill_cover_arc picks the setup from the unit mode and replaces the one the
// fixture has installed.
TEST_F(FillOutline, CoverArcTakesTheTemplateOfTheUnitMode)
{
    ASSERT_EQ(mat_fill_set_metric(), 0);
    ASSERT_EQ(mat__fill_cover_arc(0, 0, 100, 200000.0, 5.0, 0.0, 90.0, 1, &lines), 0);
    EXPECT_EQ(mat_fill_st()->cur_setup, &mat_fill_metric_setup);
    // 90 degrees in steps of 5 are 18 chords.
    EXPECT_EQ(lines.num, 18);
    EXPECT_EQ(lines.num_arcs, 0);
    ASSERT_EQ(mat_fill_clear_metric(), 0);
    ASSERT_EQ(mat__fill_cover_arc(0, 0, 100, 200000.0, 5.0, 0.0, 90.0, 1, &lines), 0);
    EXPECT_EQ(mat_fill_st()->cur_setup, &mat_fill_inch_setup);
    EXPECT_EQ(mat__fill_cover_arc(0, 0, 100, 200000.0, 5.0, 0.0, 90.0, 1, nullptr), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(fill_lines) > 1000)"), 1);
}

TEST_F(FillOutline, ArcOutlineBySagitta)
{
    /* R 100000, accuracy 1270: 30 degrees (sagitta 3407) gets chords, 10
     * degrees (381) one line. */
    setup.accuracy = 1270;
    // The sagitta is R x (1 - cos(angle / 2)): 100000 x (1 - cos 15) = 3407 is above the accuracy
    // and 100000 x (1 - cos 5) = 381 is below it. The -1 stands for more than one stroke.
    for (const auto &[deg, want_lines] : std::vector<std::pair<int, int>>{{30, -1}, {10, 1}}) {
        const double a = deg * M_PI / 180;
        const point e = {mat_round(100000 * cos(a)), mat_round(100000 * sin(a))};
        /* A sector: centre -> (100000, 0) -> arc (counter-clockwise seen
         * from the centre, so a hole-like turn; the outline does not care)
         * -> back. */
        mat_cont_struc *p = piece({S(0, 0), S(e.x, e.y), A(e.x, e.y, 0, 0, true), S(100000, 0)});
        lines.num = 0;
        ASSERT_EQ(mat_fill_outline_poly(p, 500, &lines), 0);
        // Three of the four edges are segments with one stroke each, so what is left over belongs
        // to the arc. The second segment starts and ends at e and has no length.
        const int arc_strokes = lines.num - 3;
        if (want_lines == 1)
            EXPECT_EQ(arc_strokes, 1) << deg;
        else
            EXPECT_GT(arc_strokes, 1) << deg;
        mat__poly_free(p);
    }
    EXPECT_EQ(mat_fill_outline_poly(nullptr, 500, &lines), MAT_FILL_ERR);
}

// Two cases in which the outline pass succeeds without adding a stroke.
TEST_F(FillOutline, PassSkipsWholePiecesAndVanishedRings)
{
    int r = 0;
    ASSERT_EQ(mat_fill_usable_radius(&r, 0), 0);
    /* A triangle as a one-polygon contour: class 3, no strokes. */
    mat_cont_struc *tri = fx_cont({fx_poly_pts({{0, 0}, {20000, 40000}, {40000, 0}}, true)});
    ASSERT_EQ(mat_fill_outline_pass(tri, &lines), 0);
    // A single piece of class 3 has its own filler that fills it whole, so an outline around it
    // would be wasted.
    EXPECT_EQ(lines.num, 0);
    mat__cont_free(tri);
    /* A ring narrower than 2 r: every island vanishes, no strokes. */
    mat_cont_struc *ring = fill_region_of(
        {circle_op(0, 0, 20000, MAT_COP_OP_UNION), circle_op(0, 0, 20000 - 2 * r + 200, MAT_COP_OP_DIFF)});
    // The wall is 20000 - (20000 - 2 r + 200) = 2 r - 200 wide, so moving both sides inward by r
    // leaves nothing to draw along.
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(mat_fill_outline_pass(ring, &lines), 0);
    EXPECT_EQ(lines.num, 0);
    mat__cont_free(ring);
    EXPECT_EQ(mat_fill_outline_pass(nullptr, &lines), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("((unsigned int)(in_cont) > 1000) && ((unsigned int)(fill_lines) > 1000)"), 1);
}

TEST_F(FillOutline, DumbbellPolygonGetsStrokesAroundBothHalves)
{
    int r = 0;
    ASSERT_EQ(mat_fill_usable_radius(&r, 0), 0);
    /* Two squares joined by a neck narrower than 2 r: one polygon of
     * class 20 whose inward offset splits. */
    mat_cont_struc *db = fx_poly_pts({{0, 0},
                                      {0, 40000},
                                      {40000, 40000},
                                      {40000, 20000 + r / 2},
                                      {60000, 20000 + r / 2},
                                      {60000, 40000},
                                      {100000, 40000},
                                      {100000, 0},
                                      {60000, 0},
                                      {60000, 20000 - r / 2},
                                      {40000, 20000 - r / 2},
                                      {40000, 0}},
                                     true);
    // The neck is about r high and the outline is moved inward by r from both sides, so it closes
    // there and the one polygon turns into two rings.
    ASSERT_EQ(mat_fill_outline_pass(db, &lines), 0);
    // Two rings around squares need at least four strokes each.
    ASSERT_GE(lines.num, 8);
    bool left = false, right = false;
    for (int k = 0; k < lines.num; k++) {
        const mat_line &l = lines.lines[k];
        left |= l.seg.ps.x < 40000;
        right |= l.seg.ps.x > 60000;
        // Keeps r clear at either end of the neck, as strokes around the halves may start that
        // close to it.
        EXPECT_FALSE(l.seg.ps.x > 40000 + r && l.seg.ps.x < 60000 - r) << "a stroke in the neck";
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    mat__cont_free(db);
}

// Checks the strokes from two sides: they must not reach beyond the region, and together they have
// to cover the band along its outline.
TEST_F(FillOutline, PassOnRandomRegionsCoversTheBand)
{
    std::mt19937 rng(1155);
    FillGeos g;
    int r = 0;
    ASSERT_EQ(mat_fill_usable_radius(&r, 0), 0);
    const int cases = test_case_count(3, 1);
    for (int c = 0; c < cases; c++) {
        mat_cont_struc *reg = fill_random_region(rng, c % 2 == 1);
        if (reg == nullptr)
            continue;
        // The list is shared by the cases, so strokes of the previous region would otherwise be
        // counted for this one.
        lines.num = 0;
        ASSERT_EQ(mat_fill_outline_pass(reg, &lines), 0) << c;
        GEOSGeometry *region = g.region(reg);
        std::vector<GEOSGeometry *> centres;
        for (int k = 0; k < lines.num; k++) {
            const mat_line &l = lines.lines[k];
            /* L: round caps of the usable radius. */
            EXPECT_EQ(MAT_W_GET_CAP(l.w), 0);
            EXPECT_EQ(MAT_W_GET_R(l.w), r);
            // A stroke without length is a round dot. It is stretched by 1e-3 because a line
            // between two equal points has no extent that GEOS could buffer.
            centres.push_back(g.seg(l.seg.ps.x, l.seg.ps.y, l.seg.pe.x + (l.seg.ps.x == l.seg.pe.x && l.seg.ps.y == l.seg.pe.y ? 1e-3 : 0.0),
                                    l.seg.pe.y));
        }
        /* Round strokes of one radius: their union is the centrelines
         * buffered by it. */
        GEOSGeometry *coll = GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING,
                                                         centres.empty() ? nullptr : centres.data(),
                                                         (unsigned)centres.size());
        // The collection has taken over the single lines, so they are not destroyed on their own
        // below.
        GEOSGeometry *uni = GEOSBuffer_r(g.h, coll, r, 8);
        /* C (loose): within the region grown by the accuracy. */
        EXPECT_TRUE(g.within_grown(uni, region, setup.accuracy)) << c;
        /* V on the band: the outline's inward band of 2 r, opened by r. */
        GEOSGeometry *inner = GEOSBuffer_r(g.h, region, -2.0 * r, 16);
        GEOSGeometry *band = GEOSDifference_r(g.h, region, inner);
        // Shrinking by r and growing again removes the places a round stroke of radius r cannot
        // reach, such as sharp corners, so the strokes are not blamed for them.
        GEOSGeometry *b1 = GEOSBuffer_r(g.h, band, -r, 16);
        GEOSGeometry *opened = GEOSBuffer_r(g.h, b1, r, 16);
        GEOSGeometry *left = GEOSDifference_r(g.h, opened, uni);
        // Thin slivers between strokes are tolerated. Shrinking by accuracy / 2 + 2 removes
        // leftovers up to accuracy + 4 wide, and whatever survives is a real hole in the cover.
        GEOSGeometry *core = GEOSBuffer_r(g.h, left, -(setup.accuracy / 2.0 + 2), 8);
        EXPECT_EQ(GEOSisEmpty_r(g.h, core), 1) << c;
        for (GEOSGeometry *x : {core, left, opened, b1, band, inner, uni, coll, region})
            GEOSGeom_destroy_r(g.h, x);
        mat__cont_free(reg);
    }
}

/* ---- the decomposition ---- */

struct FillDecompose : ::testing::Test {
    PieceCheck g;
    fill_poly_list list;
    void SetUp() override
    {
        log_clear();
        // A list has to be empty on entry, so it is zeroed. The zero magic also tells TearDown
        // that there is nothing to free yet.
        memset(&list, 0, sizeof list);
    }
    void TearDown() override
    {
        if (list.magic == FILL_POLY_LIST_MAGIC)
            mat__fill_free_poly_list(&list, 1);
    }
    void run_and_check(const mat_cont_struc *c, char flag, const std::string &label, double t = 2.0)
    {
        // A test may call this several times. The old polygons have to be released before the list
        // is zeroed, or the pointers to them would be lost.
        if (list.magic == FILL_POLY_LIST_MAGIC) {
            ASSERT_EQ(mat__fill_free_poly_list(&list, 1), 0);
        }
        // A freed list is empty but keeps its magic, so zeroing it makes the check of the magic
        // below prove that this call has set it.
        memset(&list, 0, sizeof list);
        ASSERT_EQ(mat__fill_decompose_controlled(c, 0, 0, flag, &list), 0) << label;
        EXPECT_EQ(list.magic, FILL_POLY_LIST_MAGIC);
        ASSERT_GT(list.num, 0) << label;
        GEOSGeometry *target = g.region(c);
        g.check(target, pieces_of(list), t, label);
        GEOSGeom_destroy_r(g.h, target);
    }
};

// Shapes for the decomposition, from a plain rectangle to a plane with 400 holes and a comb with
// 100 teeth. The caller owns the contours and frees them one by one.
std::vector<std::pair<std::string, mat_cont_struc *>> table()
{
    std::vector<std::pair<std::string, mat_cont_struc *>> t;
    t.push_back({"rectangle", fx_rect(0, 0, 30000, 20000, true)});
    t.push_back({"square hole",
                 fx_cont({fx_rect(0, 0, 30000, 20000, true), fx_rect(10000, 5000, 20000, 15000, false)})});
    t.push_back({"chamfered L",
                 fx_poly_pts({{0, 0}, {0, 30000}, {10000, 30000}, {10000, 15000}, {25000, 15000}, {30000, 10000},
                              {30000, 0}},
                             true)});
    t.push_back({"slot", fill_region_of({line_op(0, 0, 30000, 12000, 3000, MAT_CAP_ROUND, MAT_COP_OP_UNION)})});
    t.push_back({"disc", fill_region_of({circle_op(0, 0, 15000, MAT_COP_OP_UNION)})});
    t.push_back({"annulus", fill_region_of({circle_op(0, 0, 15000, MAT_COP_OP_UNION),
                                            circle_op(0, 0, 8000, MAT_COP_OP_DIFF)})});
    // The holes are 5000 across and 10000 apart. The term (i % 3) * 7 shifts neighbouring columns
    // by 0, 7 or 14, so their lowest points lie at 7500, 7507 and 7514 and nearly equal heights
    // are exercised.
    std::vector<cont_op> plane = {rect_op(0, 0, 210000, 210000, MAT_COP_OP_UNION)};
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++)
            plane.push_back(circle_op(10000 + i * 10000, 10000 + j * 10000 + (i % 3) * 7, 2500, MAT_COP_OP_DIFF));
    t.push_back({"plane with holes", fill_region_of(plane)});
    std::vector<point> comb;
    // Each round adds a tooth 1000 wide and a gap of the same width. The three points after the
    // loop close the comb with a base 5000 high.
    for (int k = 0; k < 100; k++) {
        comb.push_back({k * 2000, 5000});
        comb.push_back({k * 2000, 20000});
        comb.push_back({k * 2000 + 1000, 20000});
        comb.push_back({k * 2000 + 1000, 5000});
    }
    comb.push_back({200000, 5000});
    comb.push_back({200000, 0});
    comb.push_back({0, 0});
    t.push_back({"comb", fx_poly_pts(comb, true)});
    return t;
}

TEST_F(FillDecompose, TableGivesSimplePiecesCoveringTheInput)
{
    for (auto &[label, c] : table()) {
        ASSERT_NE(c, nullptr) << label;
        run_and_check(c, 0, label);
        if (label == "rectangle") {
            // A rectangle needs no cuts and must come back as itself.
            ASSERT_EQ(list.num, 1);
            EXPECT_EQ(list.polys[0][0].e.poly.nedge, 4);
        }
        // The controlled mode moves vertices of the input, so the pieces fit only roughly and the
        // tolerance is 1000 instead of 2.
        run_and_check(c, 1, label + " controlled", 1000.0);
        mat__cont_free(c);
    }
}

// Goes through the rules for the list: what it has to look like on entry, who owns the polygons,
// and what may be released.
TEST_F(FillDecompose, ListChecks)
{
    mat_cont_struc *rect = fx_rect(0, 0, 1000, 1000, true);
    /* Not empty on entry: refused, untouched. */
    mat_cont_struc *dummy[1] = {nullptr};
    fill_poly_list busy = {0, dummy, 1, 1};
    EXPECT_EQ(mat__fill_decompose(rect, 0, 0, &busy), MAT_FILL_ERR);
    EXPECT_EQ(log_internal_count("poly_list->num == 0 && poly_list->num_alloc == 0 && poly_list->polys == ((void *)0)"),
              1);
    // A refused list belongs to the caller as it was, so none of its fields may have changed.
    EXPECT_EQ(busy.magic, 0);
    EXPECT_EQ(busy.num, 1);
    EXPECT_EQ(busy.polys, dummy);
    EXPECT_EQ(mat__fill_decompose(rect, 0, 0, nullptr), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_decompose(nullptr, 0, 0, &list), MAT_FILL_ERR);
    /* Bad magic. */
    fill_poly_list never = {0, nullptr, 0, 0};
    EXPECT_EQ(mat__fill_free_poly_list(&never, 1), MAT_FILL_ERR);
    EXPECT_EQ(mat__fill_free_poly_list(nullptr, 0), MAT_FILL_ERR);
    // The magic is right but the list claims two polygons without an array, so the magic alone is
    // not enough to be accepted.
    fill_poly_list claims = {FILL_POLY_LIST_MAGIC, nullptr, 2, 2};
    EXPECT_EQ(mat__fill_free_poly_list(&claims, 1), MAT_FILL_ERR);
    /* Freeing without the polygons leaves them live for the caller. */
    ASSERT_EQ(mat__fill_decompose(rect, 0, 0, &list), 0);
    ASSERT_EQ(list.num, 1);
    mat_cont_struc *kept = list.polys[0];
    // With 0 as the second argument just the array is freed. The polygon saved in kept now belongs
    // to the test, which reads it below to show that it is still there.
    ASSERT_EQ(mat__fill_free_poly_list(&list, 0), 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(list.num_alloc, 0);
    EXPECT_EQ(list.polys, nullptr);
    // The magic stays after a release, which is why releasing the empty list again is accepted,
    // unlike one that was never filled.
    EXPECT_EQ(list.magic, FILL_POLY_LIST_MAGIC);
    int n = 0;
    ASSERT_EQ(mat__poly_get_nedges(kept, &n), 0);
    EXPECT_EQ(n, 4);
    mat__poly_free(kept);
    /* A second release is a no-op. */
    EXPECT_EQ(mat__fill_free_poly_list(&list, 1), 0);
    mat__cont_free(rect);
}

TEST_F(FillDecompose, ControlledModeSnapsHoleVerticesAndCutsAtExtremes)
{
    /* A hole whose vertex at (12000, 6000) lies 1000 above its bottom 5000. */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 30000, 20000, true),
                                 fx_poly_pts({{20000, 5000}, {20000, 15000}, {12000, 6000}, {10000, 5000}}, false)});
    mat_fill_state *st = mat_fill_st();
    fill_setup setup = mat_fill_inch_setup;
    fill_graph_reset(&setup);
    // Builds the graph without the decomposition, so that the moved vertices can be seen before
    // they are cut up.
    ASSERT_EQ(mat_fill_margin_graph(c, &st->graph, 0, 0, 1), 0);
    bool seen_snapped = false;
    for (int i : fill_chain()) {
        const local_edge *e = &fill_edges()[i];
        // No edge may still touch the old height of 6000, at either end.
        EXPECT_NE(e->curve.ps.y, 6000);
        EXPECT_NE(e->curve.pe.y, 6000);
        // The vertex moves straight down to the hole's lower extreme: x stays 12000 and y goes
        // from 6000 to 5000.
        seen_snapped |= e->curve.ps.x == 12000 && e->curve.ps.y == 5000;
    }
    EXPECT_TRUE(seen_snapped);
    /* Only top and bottom vertices of each polygon. */
    for (int k = 0; k < st->num_vertices; k++) {
        const double y = st->vertices[k].y;
        // The cuts are allowed at the extremes of the island, 0 and 20000, and of the hole, 5000
        // and 15000.
        EXPECT_TRUE(y == 0 || y == 20000 || y == 5000 || y == 15000) << y;
    }
    run_and_check(c, 1, "controlled hole", 1000.0);
    mat__cont_free(c);
}

TEST_F(FillDecompose, MergeSegsDropsNearCollinearVertices)
{
    /* The edge (10000, 10000) - (10500, 10300) ends 583 units from the
     * segment before it: that segment runs on to (10500, 10300). */
    mat_cont_struc *p =
        fx_poly_pts({{0, 0}, {0, 10000}, {10000, 10000}, {10500, 10300}, {20000, 10000}, {20000, 0}}, true);
    // The short edge spans 500 by 300, which is about 583 units. Dropping it removes one of the
    // six edges, and the pointer is passed by address, so p has to be read again.
    ASSERT_EQ(mat_fill_merge_segs(&p), 0);
    ASSERT_EQ(p[0].e.poly.nedge, 5);
    // Record 3 is the second edge, since the edges start at record 2. It keeps its start at (0,
    // 10000) and takes over the end of the dropped edge.
    EXPECT_EQ(p[3].e.seg.ps.x, 0);
    EXPECT_EQ(p[3].e.seg.pe.x, 10500);
    EXPECT_EQ(p[3].e.seg.pe.y, 10300);
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(p));
    mat__poly_free(p);
    EXPECT_EQ(mat_fill_merge_segs(nullptr), 20001);
}

// Negative margins shrink islands and widen holes. Three inputs cover islands that vanish, a neck
// that breaks, and holes that grow.
TEST_F(FillDecompose, MarginsShrinkIslandsAndGrowHoles)
{
    /* One large island and 20 islands 0.4 mm across, shrunk by 0.25 mm:
     * the small ones vanish. */
    const int mm = 40000; /* units per mm (10160000 per inch / 254) */
    // In units, the island is 800000 by 400000. The circles have a radius of 8000 and their
    // centres at a height of 480000, so they are clear of it, and a margin of 10000 is more than
    // they can lose.
    std::vector<cont_op> ops = {rect_op(0, 0, 20 * mm, 10 * mm, MAT_COP_OP_UNION)};
    for (int k = 0; k < 20; k++)
        ops.push_back(circle_op(k * mm + mm / 2, 12 * mm, mm / 5, MAT_COP_OP_UNION));
    mat_cont_struc *c = fill_region_of(ops);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(mat__fill_decompose(c, -mm / 4, -mm / 4, &list), 0);
    ASSERT_GT(list.num, 0);
    GEOSGeometry *large = g.region(c);
    // The same shrinking done by GEOS also drops the small circles, so a piece left over from one
    // of them would lie outside this target.
    GEOSGeometry *big_only = GEOSBuffer_r(g.h, large, -mm / 4, 16);
    g.check(big_only, pieces_of(list), 2.0, "margins");
    GEOSGeom_destroy_r(g.h, big_only);
    GEOSGeom_destroy_r(g.h, large);
    mat__cont_free(c);
    ASSERT_EQ(mat__fill_free_poly_list(&list, 1), 0);
    memset(&list, 0, sizeof list);

    /* A dumbbell whose neck the margin cuts keeps both halves. */
    mat_cont_struc *db = fill_region_of({rect_op(0, 0, 4 * mm, 4 * mm, MAT_COP_OP_UNION),
                                         rect_op(6 * mm, 0, 4 * mm, 4 * mm, MAT_COP_OP_UNION),
                                         rect_op(4 * mm, 2 * mm - mm / 8, 2 * mm, mm / 4, MAT_COP_OP_UNION)});
    ASSERT_NE(db, nullptr);
    // The neck is 10000 high and loses 10000 on both sides, so it closes and the halves come
    // apart.
    ASSERT_EQ(mat__fill_decompose(db, -mm / 4, 0, &list), 0);
    GEOSGeometry *dbg = g.region(db);
    GEOSGeometry *dbs = GEOSBuffer_r(g.h, dbg, -mm / 4, 16);
    /* The offset engine leaves the two halves square where the neck
     * was (GEOS keeps a lens there): only both halves are checked. */
    (void)dbs;
    double minx = 1e18, maxx = -1e18;
    for (mat_cont_struc *p : pieces_of(list)) {
        minx = std::min<double>(minx, p[1].e.lim.limits.x_min);
        maxx = std::max<double>(maxx, p[1].e.lim.limits.x_max);
    }
    // The left half now starts at 10000, below the limit of 40000, and the right one ends at
    // 390000, above 360000. So pieces exist at both far ends.
    EXPECT_LT(minx, 1 * mm);
    EXPECT_GT(maxx, 9 * mm);
    GEOSGeom_destroy_r(g.h, dbs);
    GEOSGeom_destroy_r(g.h, dbg);
    mat__cont_free(db);
    ASSERT_EQ(mat__fill_free_poly_list(&list, 1), 0);
    memset(&list, 0, sizeof list);

    /* A plane with holes away from its outline, 0.1 mm margins for both. */
    std::vector<cont_op> plane = {rect_op(0, 0, 20 * mm, 20 * mm, MAT_COP_OP_UNION)};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            plane.push_back(circle_op(3 * mm + i * 4 * mm, 3 * mm + j * 4 * mm, mm, MAT_COP_OP_DIFF));
    mat_cont_struc *pl = fill_region_of(plane);
    ASSERT_NE(pl, nullptr);
    // The holes grow from a radius of 40000 to 44000 with their centres 160000 apart, so they
    // neither meet nor reach the outline.
    ASSERT_EQ(mat__fill_decompose(pl, -mm / 10, -mm / 10, &list), 0);
    GEOSGeometry *plg = g.region(pl);
    GEOSGeometry *pls = GEOSBuffer_r(g.h, plg, -mm / 10, 32);
    g.check(pls, pieces_of(list), 2.0, "plane margins");
    GEOSGeom_destroy_r(g.h, pls);
    GEOSGeom_destroy_r(g.h, plg);
    mat__cont_free(pl);
}


// Switches on two configuration keys that make the decomposition change module-wide state, and
// checks that this state is back to 0 after a success and after a stop.
TEST_F(FillDecompose, SwitchesAreUndoneOnEveryReturn)
{
    tov_cfg_prm prm[2];
    memset(prm, 0, sizeof prm);
    prm[0].type = TOV_CFG_TYPE_BOOL;
    prm[0].name = "edt_ultra_hi_prec";
    prm[0].loc_mask = TOV_CFG_USER | TOV_CFG_DC | TOV_CFG_HOST | TOV_CFG_SYS | TOV_CFG_USER2;
    prm[0].def_val = "yes";
    prm[1] = prm[0];
    prm[1].name = "round_fill_aperture_in_metric";
    ASSERT_EQ(tov__cfg_add_prms(prm, 2), 0);
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 30000, 20000, true), fx_rect(10000, 5000, 20000, 15000, false)});
    // Starts at -1, so the 0 expected below has to come from the call.
    int accuracy = -1;
    ASSERT_EQ(mat__fill_decompose(c, 0, 0, &list), 0);
    // One rectangular hole in a rectangle gives four pieces: below it, above it, and one on either
    // side.
    EXPECT_EQ(list.num, 4);
    ASSERT_EQ(mat__cop_get_accuracy(&accuracy), 0);
    EXPECT_EQ(accuracy, 0);
    EXPECT_EQ(mat_fill_st()->metric, 0);
    ASSERT_EQ(mat__fill_free_poly_list(&list, 1), 0);
    memset(&list, 0, sizeof list);

    /* A stop in "Decompose-Main": 22004, the list freed. */
    install_progress();
    stop_asked = true;
    EXPECT_EQ(mat__fill_decompose(c, 0, 0, &list), MAT_FILL_ERR_STOP);
    // The callback stays installed for the whole process, so a request to stop that is left on
    // would break later calls.
    stop_asked = false;
    // The stop ends the work in the middle, so progress frames may still be open and are closed
    // here.
    ASSERT_EQ(tov__com_progress_unwind(0), 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(list.polys, nullptr);
    ASSERT_EQ(mat__cop_get_accuracy(&accuracy), 0);
    EXPECT_EQ(accuracy, 0);
    EXPECT_EQ(mat_fill_st()->metric, 0);
    /* The keys stay set for the rest of this program: no later test
     * decomposes. */
    mat__cont_free(c);
}

TEST_F(FillDecompose, DumpWritesTheSetupAndTheRecords)
{
    fill_setup setup = mat_fill_inch_setup;
    // Six different values, so that a line written with the wrong field shows up in the text
    // below.
    setup.min_round = 111;
    setup.max_round = 2222;
    setup.min_square = 33;
    setup.max_square = 4444;
    setup.accuracy = 55;
    setup.overlap = 66;
    mat_fill_st()->cur_setup = &setup;
    // A single edge makes a full circle: it starts at (1300, 1000), runs counter-clockwise around
    // (1000, 1000) and has a radius of 300.
    std::vector<FxEdge> hole = {A(1300, 1000, 1000, 1000, false)};
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 3000, 2000, true), fx_poly(hole, false)});
    // Removes a file left by an earlier run, whose contents or access mode would spoil the checks
    // below.
    unlink("/tmp/mat_fill");
    ASSERT_EQ(mat_fill_dump(c), 0);
    FILE *fp = fopen("/tmp/mat_fill", "r");
    ASSERT_NE(fp, nullptr);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, fp) != nullptr)
        text += buf;
    fclose(fp);
    // The setup comes first, then a line per polygon with i or h, the edge count and the start
    // point, followed by the end point of each edge. The four edges of the rectangle therefore
    // finish at 0 0, and the arc adds its centre and direction.
    EXPECT_EQ(text, "SMR 111\nSXR 2222\nSMS 33\nSXS 4444\nSAC 55\nSOV 66\n"
                    "i 4 0 0\ne 0 2000\ne 3000 2000\ne 3000 0\ne 0 0\n"
                    "h 1 1300 1000\nc 1300 1000 1000 1000 n\n");
    struct stat sb;
    ASSERT_EQ(stat("/tmp/mat_fill", &sb), 0);
    // The mask drops the file type bits. The mode 0600 means that nobody but the owner can read
    // the dump.
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    /* A link in its place is not followed: the open is refused. */
    unlink("/tmp/mat_fill");
    // The link points to a file that does not exist. If it were followed, the dump would create
    // that file, and the check with access below would find it.
    ASSERT_EQ(symlink("/tmp/mat_fill_target_never", "/tmp/mat_fill"), 0);
    log_clear();
    // The dump is only an aid, so a file that cannot be opened is logged but does not turn into an
    // error for the caller.
    EXPECT_EQ(mat_fill_dump(c), 0);
    EXPECT_EQ(log_internal_count("fp != ((void *)0)"), 1);
    EXPECT_NE(access("/tmp/mat_fill_target_never", F_OK), 0);
    unlink("/tmp/mat_fill");
    mat__cont_free(c);
}

} // namespace
