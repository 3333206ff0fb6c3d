/* Steps of the boolean engine driven by hand: operands folded into the
 * result graph (location both ways, intersection, selection, snapping, or
 * the final selection), checked against GEOS's area of the same operation.
 * After every step the vertices are integers and every vertex of the
 * result has as many edges leaving as arriving. */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/cop_step_util.h"
#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

void geos_quiet(const char *, ...) {}

struct Geos {
    GEOSContextHandle_t h;
    Geos() : h(GEOS_init_r())
    {
        GEOSContext_setNoticeHandler_r(h, geos_quiet);
        GEOSContext_setErrorHandler_r(h, geos_quiet);
    }
    ~Geos() { GEOS_finish_r(h); }
    GEOSGeometry *ring_poly(const std::vector<std::vector<dpt>> &rings)
    {
        std::vector<GEOSGeometry *> lr;
        for (const auto &pts : rings) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size() + 1, 2);
            for (unsigned i = 0; i <= pts.size(); i++)
                GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
            lr.push_back(GEOSGeom_createLinearRing_r(h, s));
        }
        return GEOSGeom_createPolygon_r(h, lr[0], lr.size() > 1 ? &lr[1] : nullptr, (unsigned)lr.size() - 1);
    }
    GEOSGeometry *apply(GEOSGeometry *acc, GEOSGeometry *g, int op)
    {
        GEOSGeometry *r = op == 1 ? GEOSUnion_r(h, acc, g) : (op == 2 ? GEOSIntersection_r(h, acc, g)
                                                                     : GEOSDifference_r(h, acc, g));
        GEOSGeom_destroy_r(h, acc);
        GEOSGeom_destroy_r(h, g);
        return r;
    }
    double area(const GEOSGeometry *g)
    {
        double a = 0;
        GEOSArea_r(h, g, &a);
        return a;
    }
};

/* One operand with its GEOS twin (rings of the flattened outline). */
struct operand {
    cont_op op;
    std::vector<std::vector<dpt>> rings;
    double perimeter;
    mat_cont_struc *owned = nullptr;
};

operand rect_operand(double x0, double y0, double x1, double y1, int op)
{
    operand o;
    o.op = rect_op((int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0), op);
    o.rings = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
    o.perimeter = 2 * ((x1 - x0) + (y1 - y0));
    return o;
}

operand poly_operand(const std::vector<point> &pts, int op)
{
    operand o;
    o.owned = build_pts(pts);
    o.op = cont_shape_op(o.owned, op);
    std::vector<dpt> r;
    o.perimeter = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        r.push_back({(double)pts[i].x, (double)pts[i].y});
        const point &b = pts[(i + 1) % pts.size()];
        o.perimeter += hypot((double)b.x - pts[i].x, (double)b.y - pts[i].y);
    }
    o.rings = {r};
    return o;
}

operand circle_operand(int x, int y, int r, int op)
{
    operand o;
    o.op = circle_op(x, y, r, op);
    std::vector<dpt> ring;
    const int n = 720;
    for (int i = 0; i < n; i++) {
        /* clockwise, vertices on the circle */
        const double a = -2 * M_PI * i / n;
        ring.push_back({x + r * cos(a), y + r * sin(a)});
    }
    o.rings = {ring};
    o.perimeter = 2 * M_PI * r;
    return o;
}

void free_operands(std::vector<operand> &ops)
{
    for (auto &o : ops)
        if (o.owned != nullptr)
            mat__cont_free(o.owned);
    ops.clear();
}

/* Area of a set of edges: shoelace of the chords plus the arcs' segments. */
double edges_area(const std::vector<int> &idx)
{
    double sum = 0.0;
    for (int i : idx) {
        const local_edge &e = *edge_at(i);
        sum += (e.curve.ps.x * e.curve.pe.y - e.curve.pe.x * e.curve.ps.y) / 2.0;
        if (e.type == MAT_CONT_TYPE_CURVE) {
            const double r = e.cons.curve.r, s = e.cons.curve.sweep;
            sum += r * r * (s - sin(s)) / 2.0;
        }
    }
    return -sum;
}

std::vector<int> critical_edges()
{
    mat_cop_state *eng = mat_cop_eng();
    std::vector<int> out;
    for (int k = 0; k < eng->ce_array_num; k++)
        out.push_back(eng->ce_array[k].local_edge);
    return out;
}

/* Integer vertices, as many edges leaving as arriving at every vertex. */
void check_balanced(const std::vector<int> &idx, bool integer, const std::string &what)
{
    std::map<std::pair<double, double>, int> degree;
    for (int i : idx) {
        const local_edge &e = *edge_at(i);
        if (integer) {
            EXPECT_EQ(e.curve.ps.x, round(e.curve.ps.x)) << what;
            EXPECT_EQ(e.curve.ps.y, round(e.curve.ps.y)) << what;
            EXPECT_EQ(e.curve.pe.x, round(e.curve.pe.x)) << what;
            EXPECT_EQ(e.curve.pe.y, round(e.curve.pe.y)) << what;
        }
        degree[{e.curve.ps.x, e.curve.ps.y}]++;
        degree[{e.curve.pe.x, e.curve.pe.y}]--;
    }
    for (const auto &d : degree)
        EXPECT_EQ(d.second, 0) << what << " at " << d.first.first << " " << d.first.second;
}

/* Folds the operands; after every step but the last the result graph is
 * checked against GEOS, and the final selection's edges at the end.  tol
 * < 0: exact areas. */
void fold_and_check(std::vector<operand> &ops, double tol_factor, const std::string &what)
{
    Geos G;
    mat_cop_state *eng = mat_cop_eng();
    ASSERT_EQ(mat_cop_fold_start(&ops[0].op, nullptr), 0) << what;
    GEOSGeometry *acc = G.ring_poly(ops[0].rings);
    double perimeter = ops[0].perimeter;
    const int n = (int)ops.size();
    for (int p = 1; p < n; p++) {
        const bool last = p == n - 1;
        ASSERT_EQ(mat_cop_fold_operand(&ops[p].op, p, (char)last, nullptr), 0) << what << " step " << p;
        acc = G.apply(acc, G.ring_poly(ops[p].rings), ops[p].op.op);
        perimeter += ops[p].perimeter;
        if (!last) {
            const std::vector<int> g1 = chain_of(eng->g_c1);
            check_balanced(g1, true, what + " step " + std::to_string(p));
            const double a = edges_area(g1), ga = G.area(acc);
            if (tol_factor < 0)
                EXPECT_EQ(a, ga) << what << " step " << p;
            else
                EXPECT_NEAR(a, ga, tol_factor * perimeter) << what << " step " << p;
        }
    }
    ASSERT_EQ(mat_cop_fold_final(n > 1 ? ops[n - 1].op.op : 1, nullptr), 0) << what;
    const std::vector<int> kept = critical_edges();
    check_balanced(kept, false, what + " final");
    const double a = edges_area(kept), ga = G.area(acc);
    if (tol_factor < 0)
        EXPECT_EQ(a, ga) << what << " final";
    else
        EXPECT_NEAR(a, ga, tol_factor * perimeter) << what << " final";
    GEOSGeom_destroy_r(G.h, acc);
}

/* Runs a two-operand case twice: as a middle step (selection and
 * snapping, then checked through a disjoint third operand) and as the
 * last step (final selection). */
void two_ways(std::vector<operand> ops, double tol, const std::string &what)
{
    fold_and_check(ops, tol, what + " (final)");
    std::vector<operand> three = ops;
    three.push_back(rect_operand(1e8, 1e8, 1e8 + 10, 1e8 + 10, 1));
    fold_and_check(three, tol, what + " (step)");
}

double scale = 1000.0;

TEST(CopStep, TheSelectionCases)
{
    const double s = scale;
    for (int op = 1; op <= 3; op++) {
        const std::string o = " op " + std::to_string(op);
        two_ways({rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(10 * s, 0, 20 * s, 10 * s, op)}, -1,
                 "side by side" + o);
        two_ways({rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(5 * s, 0, 15 * s, 10 * s, op)}, -1,
                 "half overlap" + o);
        two_ways({rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(0, 0, 10 * s, 10 * s, op)}, -1,
                 "coincident" + o);
        two_ways({rect_operand(0, 0, 100 * s, 100 * s, 1), rect_operand(20 * s, 20 * s, 40 * s, 40 * s, op)}, -1,
                 "nested" + o);
        two_ways({rect_operand(20 * s, 20 * s, 40 * s, 40 * s, 1), rect_operand(0, 0, 100 * s, 100 * s, op)}, -1,
                 "nested the other way" + o);
        two_ways({rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(30 * s, 0, 40 * s, 10 * s, op)}, -1,
                 "disjoint" + o);
        two_ways({rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(10 * s, 10 * s, 20 * s, 20 * s, op)}, -1,
                 "corner to corner" + o);
        two_ways({rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(5 * s, 10 * s, 8 * s, 20 * s, op)}, -1,
                 "T on a side" + o);
    }
}

TEST(CopStep, SharedSidesLeaveTheGraph)
{
    const double s = scale;
    /* side by side, as a middle step: the shared side is gone */
    std::vector<operand> ops = {rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(10 * s, 0, 20 * s, 10 * s, 1)};
    ASSERT_EQ(mat_cop_fold_start(&ops[0].op, nullptr), 0);
    ASSERT_EQ(mat_cop_fold_operand(&ops[1].op, 1, 0, nullptr), 0);
    mat_cop_state *eng = mat_cop_eng();
    EXPECT_EQ(eng->g_c2.num, 0);
    for (int i : chain_of(eng->g_c1)) {
        const local_edge &e = *edge_at(i);
        EXPECT_FALSE(e.curve.ps.x == 10 * s && e.curve.pe.x == 10 * s) << "shared side kept";
    }
    EXPECT_EQ(edges_area(chain_of(eng->g_c1)), 200 * s * s);

    /* half overlap: the common piece of the bottom sides once */
    ops = {rect_operand(0, 0, 10 * s, 10 * s, 1), rect_operand(5 * s, 0, 15 * s, 10 * s, 1)};
    ASSERT_EQ(mat_cop_fold_start(&ops[0].op, nullptr), 0);
    ASSERT_EQ(mat_cop_fold_operand(&ops[1].op, 1, 0, nullptr), 0);
    int covering = 0;
    for (int i : chain_of(eng->g_c1)) {
        const local_edge &e = *edge_at(i);
        if (e.curve.ps.y == 0 && e.curve.pe.y == 0 && e.limits.x_min < 10 * s && e.limits.x_max > 5 * s)
            covering++;
    }
    EXPECT_EQ(covering, 1);
}

TEST(CopStep, RingSubtractedAroundItsHole)
{
    /* A ring (square with a square hole) subtracted from a square inside
     * its outer boundary that surrounds its hole: the hole remains. */
    const int s = (int)scale;
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_create(20, &cont), 0);
    mat_cont_struc *outer = build_pts({{0, 0}, {0, 100 * s}, {100 * s, 100 * s}, {100 * s, 0}});
    mat_cont_struc *hole = build_pts({{30 * s, 30 * s}, {70 * s, 30 * s}, {70 * s, 70 * s}, {30 * s, 70 * s}});
    ASSERT_EQ(mat__cont_add_phys_poly(outer, &cont), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(hole, &cont), 0);
    mat__cont_free(outer);
    mat__cont_free(hole);
    std::vector<operand> ops;
    ops.push_back(rect_operand(10 * s, 10 * s, 90 * s, 90 * s, 1));
    operand ring;
    ring.op = cont_shape_op(cont, 3);
    ring.rings = {{{0, 0}, {0, 100.0 * s}, {100.0 * s, 100.0 * s}, {100.0 * s, 0}},
                  {{30.0 * s, 30.0 * s}, {70.0 * s, 30.0 * s}, {70.0 * s, 70.0 * s}, {30.0 * s, 70.0 * s}}};
    ring.perimeter = 560.0 * s;
    ops.push_back(ring);
    two_ways(ops, -1, "ring");
    mat__cont_free(cont);
}

TEST(CopStep, SlopedAndRoundOperands)
{
    const int s = (int)scale;
    for (int op = 1; op <= 3; op++) {
        std::vector<operand> ops;
        ops.push_back(poly_operand({{0, 0}, {3 * s, 9 * s}, {10 * s, 2 * s}}, 1));
        ops.push_back(poly_operand({{2 * s, 1 * s}, {4 * s, 12 * s}, {12 * s, 5 * s}}, op));
        two_ways(ops, 0.5, "triangles op " + std::to_string(op));
        free_operands(ops);
        ops.push_back(circle_operand(0, 0, 10 * s, 1));
        ops.push_back(rect_operand(0, -3 * s, 15 * s, 3 * s, op));
        two_ways(ops, 0.5, "circle and bar op " + std::to_string(op));
        ops.clear();
        ops.push_back(circle_operand(0, 0, 10 * s, 1));
        ops.push_back(circle_operand(12 * s, 0, 10 * s, op));
        two_ways(ops, 0.5, "two circles op " + std::to_string(op));
        ops.clear();
        ops.push_back(circle_operand(0, 0, 10 * s, 1));
        ops.push_back(circle_operand(0, 0, 4 * s, op));
        two_ways(ops, 0.5, "concentric circles op " + std::to_string(op));
        ops.clear();
        ops.push_back(circle_operand(0, 0, 10 * s, 1));
        ops.push_back(circle_operand(20 * s, 0, 10 * s, op));
        two_ways(ops, 0.5, "tangent circles op " + std::to_string(op));
    }
}

/* Random lists on a coarse grid: shared sides, collinear overlaps and
 * T-junctions everywhere.  Rectangles give exact areas. */
TEST(CopStep, RandomRectangleLists)
{
    std::mt19937_64 rng(17);
    const int lists = cop_test_count(300, 40);
    int folded = 0;
    for (double base : {0.0, 268435456.0}) {
        for (int n = 0; n < lists; n++) {
            std::uniform_int_distribution<int> cnt(2, 6), g(0, 8), opd(1, 3), sz(1, 4);
            const int m = cnt(rng);
            std::vector<operand> ops;
            for (int k = 0; k < m; k++) {
                const double x0 = base + g(rng) * 1000.0, y0 = base + g(rng) * 1000.0;
                ops.push_back(rect_operand(x0, y0, x0 + sz(rng) * 1000.0, y0 + sz(rng) * 1000.0, k == 0 ? 1 : opd(rng)));
            }
            fold_and_check(ops, -1, "list " + std::to_string(n) + " base " + std::to_string(base));
            folded++;
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_EQ(folded, 2 * lists);
}

TEST(CopStep, RandomPolygonLists)
{
    std::mt19937_64 rng(23);
    const int lists = cop_test_count(150, 20);
    for (int n = 0; n < lists; n++) {
        std::uniform_int_distribution<int> cnt(2, 5), g(0, 12), opd(1, 3);
        const int m = cnt(rng);
        std::vector<operand> ops;
        for (int k = 0; k < m; k++) {
            /* a convex quadrilateral or triangle on a grid of 1000 */
            std::vector<point> pts;
            const int cx = g(rng) * 1000, cy = g(rng) * 1000;
            const int nv = 3 + (int)(rng() % 2);
            for (int v = 0; v < nv; v++) {
                const double a = -2 * M_PI * v / nv + (rng() % 100) * 0.01;
                const int r = 3000 + (int)(rng() % 4) * 1000;
                pts.push_back({cx + (int)(r * cos(a)) / 1000 * 1000, cy + (int)(r * sin(a)) / 1000 * 1000});
            }
            ops.push_back(poly_operand(pts, k == 0 ? 1 : opd(rng)));
        }
        fold_and_check(ops, 0.5, "polygons " + std::to_string(n));
        free_operands(ops);
        if (::testing::Test::HasFailure())
            return;
    }
}

/* ------------------------------------------------------------------ */
/* edge cases of location and intersection                              */
/* ------------------------------------------------------------------ */

TEST(CopStep, VertexOnAnEdgeIsSnappedAndSplit)
{
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    g_cont *g1 = &eng->g_c1, *g2 = &eng->g_c2;
    graph_add_ring(g1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    /* a triangle above with one vertex on the top side, and one a hair
     * below a sloped edge */
    graph_add_ring(g2, {{5000, 10000}, {4000, 12000}, {6000, 12000}});
    ASSERT_EQ(mat_cop_locate_vertices(g1, g2, 1), 0);
    ASSERT_EQ(mat_cop_locate_vertices(g2, g1, 2), 0);
    EXPECT_EQ(g1->num, 5);
    for (int i : chain_of(*g2)) {
        const local_edge &e = *edge_at(i);
        if (e.curve.ps.x == 5000 && e.curve.ps.y == 10000) {
            EXPECT_EQ(mat_cop_bv1(&e), MAT_COP_BV_BOUNDARY);
        }
        if (e.curve.pe.x == 5000 && e.curve.pe.y == 10000) {
            EXPECT_EQ(mat_cop_bv2(&e), MAT_COP_BV_BOUNDARY);
        }
    }
    int at_split = 0;
    for (int i : chain_of(*g1)) {
        const local_edge &e = *edge_at(i);
        if (e.curve.ps.x == 5000 && e.curve.ps.y == 10000 && mat_cop_bv1(&e) == MAT_COP_BV_BOUNDARY)
            at_split++;
        if (e.curve.pe.x == 5000 && e.curve.pe.y == 10000 && mat_cop_bv2(&e) == MAT_COP_BV_BOUNDARY)
            at_split++;
    }
    EXPECT_EQ(at_split, 2);
    char crossed = 1;
    ASSERT_EQ(mat_cop_intersect_graphs(g1, g2, &crossed), 0);
    EXPECT_EQ(crossed, 0);
    EXPECT_EQ(g1->num, 5);
    EXPECT_EQ(g2->num, 3);

    /* a vertex within 1e-6 of a sloped edge moves onto it */
    reset_engine_graphs();
    graph_add_ring(g1, {{0, 0}, {10000, 10000}, {10000, 0}});
    const double y = 4000 + 4e-7;
    graph_add_ring(g2, {{4000, y}, {3000, 9000}, {1000, 9000}});
    ASSERT_EQ(mat_cop_locate_vertices(g2, g1, 2), 0);
    const local_edge &first = *edge_at(g2->first);
    EXPECT_EQ(first.curve.ps.x, 4000);
    EXPECT_NEAR(first.curve.ps.y, 4000, 1e-9);
    EXPECT_EQ(mat_cop_bv1(&first), MAT_COP_BV_BOUNDARY);
    EXPECT_EQ(edge_at(g2->last)->curve.pe.y, first.curve.ps.y);
    EXPECT_EQ(g1->num, 4);
    reset_engine_graphs();
}

/* A full circle whose one vertex lies in a sliver 2e-5 wide on the other
 * side of a square's boundary from the rest of it: with no crossing found,
 * the point opposite the vertex decides when it lies farther from the
 * boundary, and the vertex keeps its value when it is the farther one.
 * Mostly inside, the circle ends on the touched list; mostly outside, off
 * it. */
TEST(CopStep, LoneCircleGrazingTheOtherBoundaryTakesItsFartherPoint)
{
    mat_cop_state *eng = mat_cop_eng();
    g_cont *g1 = &eng->g_c1, *g2 = &eng->g_c2;
    const double r = 4950.00001, sliver = 2e-5;
    const struct {
        const char *what;
        double cx;
        bool start_left;
        int want;
    } rows[] = {
        {"inside, vertex in the outer sliver", 4950 - sliver / 2, true, MAT_COP_BV_IN},
        {"inside, vertex deep inside", 4950 - sliver / 2, false, MAT_COP_BV_IN},
        {"outside, vertex in the inner sliver", -4950 + sliver / 2, false, MAT_COP_BV_OUT},
        {"outside, vertex far outside", -4950 + sliver / 2, true, MAT_COP_BV_OUT},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        reset_engine_graphs();
        graph_add_ring(g1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
        const dpt pc = {row.cx, 5000}, start = {row.start_left ? row.cx - r : row.cx + r, 5000};
        graph_add(g2, arc_edge(start, start, pc, 1));
        ASSERT_EQ(mat_cop_locate_vertices(g2, g1, 2), 0);
        const local_edge *e = edge_at(g2->first);
        const bool vertex_deep = row.start_left != (row.want == MAT_COP_BV_IN);
        EXPECT_EQ(mat_cop_bv1(e), vertex_deep ? row.want : MAT_COP_BV_IN + MAT_COP_BV_OUT - row.want);
        ASSERT_EQ(mat_cop_settle_lone_circle(g2, g1), 0);
        e = edge_at(g2->first);
        EXPECT_EQ(mat_cop_bv1(e), row.want);
        EXPECT_EQ(mat_cop_bv2(e), row.want);
        const int on_list = row.want == MAT_COP_BV_IN ? 1 : 0;
        EXPECT_EQ(g2->num_touched, on_list);
        EXPECT_EQ(g2->first_touched, on_list ? g2->first : -1);
        EXPECT_EQ(mat_cop_touched(e), on_list);
    }
    reset_engine_graphs();
}

TEST(CopStep, InsideNearTheBoxBorderIsOutside)
{
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    g_cont *g1 = &eng->g_c1, *g2 = &eng->g_c2;
    graph_add_ring(g1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    graph_add_ring(g2, {{5000, 5000}, {5000, 6000}, {4000, 6000}});
    /* the box of g_c1 as a stale entry would leave it, its right side a
     * hair right of the first vertex */
    g1->limits.x_max = 5000 + 5e-7;
    ASSERT_EQ(mat_cop_locate_vertices(g2, g1, 2), 0);
    EXPECT_EQ(mat_cop_bv1(edge_at(g2->first)), MAT_COP_BV_OUT);
    EXPECT_EQ(mat_cop_bv2(edge_at(g2->last)), MAT_COP_BV_IN); /* not corrected: a previous edge's end */
    g1->limits.x_max = 10000;
    ASSERT_EQ(mat_cop_locate_vertices(g2, g1, 2), 0);
    EXPECT_EQ(mat_cop_bv1(edge_at(g2->first)), MAT_COP_BV_IN);
    reset_engine_graphs();
}

TEST(CopStep, ArcTurnedOverFailsQuietly)
{
    log_recorder::install();
    reset_engine_graphs();
    g_cont *g = &mat_cop_eng()->g_c2;
    graph_add(g, arc_edge({1000, 0}, {0, 1000}, {0, 0}, 0));
    /* a small move keeps the arc */
    const dpt end = {0, 1000}, near_end = {10, 1000};
    ASSERT_EQ(mat_cop_move_vertex(&end, &near_end, g, 0), 0);
    EXPECT_EQ(edge_at(g->first)->curve.pe.x, 10);
    log_recorder::clear();
    const dpt far = {-1000, 0};
    EXPECT_EQ(mat_cop_move_vertex(&near_end, &far, g, 0), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("((edge->cons.curve.sweep - sweep)>0 ? (edge->cons.curve.sweep - sweep) : "
                                        "-(edge->cons.curve.sweep - sweep)) < 0.2"),
              1);
    reset_engine_graphs();
}

TEST(CopStep, ExplosionGuard)
{
    log_recorder::install();
    /* In a thread of its own, so that the engine gives everything back
     * when it ends. */
    const int before = live_blocks();
    int status = 0, records = 0;
    std::thread t([&] {
        reset_engine_graphs();
        mat_cop_state *eng = mat_cop_eng();
        for (int k = 0; k < 30; k++) {
            graph_add(&eng->g_c1, seg_edge(0, k * 100 + 50, 4000, k * 100 + 50));
            graph_add(&eng->g_c2, seg_edge(k * 100 + 50, 0, k * 100 + 50, 4000));
        }
        log_recorder::clear();
        char crossed = 0;
        status = mat_cop_intersect_graphs(&eng->g_c1, &eng->g_c2, &crossed);
        records = log_recorder::count_check("g_c1->num < num_e_limit1 && g_c2->num < num_e_limit2");
        EXPECT_LE(eng->g_c1.num, 20 * 30 + 2);
    });
    t.join();
    EXPECT_EQ(status, MAT_COP_ERR_ARG);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(live_blocks(), before);
}

TEST(CopStep, LocatedConflictsAreKeptUntilSplit)
{
    /* The operand covers the result's corner: location leaves the two
     * sides through it with an inside and an outside end, and they count
     * as unresolved until the intersection splits them. */
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    g_cont *g1 = &eng->g_c1, *g2 = &eng->g_c2;
    graph_add_ring(g1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    graph_add_ring(g2, {{5000, 5000}, {5000, 15000}, {15000, 15000}, {15000, 5000}});
    mat_cop_located_conflicts_reset(g1);
    EXPECT_TRUE(mat_cop_located_conflicts_resolved());
    /* the operand's own conflicts are not kept */
    ASSERT_EQ(mat_cop_locate_vertices(g2, g1, 2), 0);
    EXPECT_TRUE(mat_cop_located_conflicts_resolved());
    ASSERT_EQ(mat_cop_locate_vertices(g1, g2, 1), 0);
    EXPECT_FALSE(mat_cop_located_conflicts_resolved());
    ASSERT_EQ(mat_cop_locate_vertices(g2, g1, 2), 0);
    char crossed = 0;
    ASSERT_EQ(mat_cop_intersect_graphs(g1, g2, &crossed), 0);
    EXPECT_EQ(crossed, 1);
    EXPECT_TRUE(mat_cop_located_conflicts_resolved());
    /* a conflict left in place stays unresolved */
    mat_cop_located_conflicts_reset(g1);
    reset_engine_graphs();
    graph_add_ring(g1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    graph_add_ring(g2, {{5000, 5000}, {5000, 15000}, {15000, 15000}, {15000, 5000}});
    mat_cop_located_conflicts_reset(g1);
    ASSERT_EQ(mat_cop_locate_vertices(g1, g2, 1), 0);
    EXPECT_FALSE(mat_cop_located_conflicts_resolved());
    mat_cop_located_conflicts_reset(nullptr);
    EXPECT_TRUE(mat_cop_located_conflicts_resolved());
    reset_engine_graphs();
}

TEST(CopStep, ConflictWithNothingNearFails)
{
    log_recorder::install();
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    graph_add_ring(&eng->g_c1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    const int e = graph_add(&eng->g_c2, seg_edge(3000, 3000, 7000, 7000));
    mat_cop_set_bv1(edge_at(e), MAT_COP_BV_IN);
    mat_cop_set_bv2(edge_at(e), MAT_COP_BV_OUT);
    log_recorder::clear();
    EXPECT_EQ(mat_cop_classify(&eng->g_c1, &eng->g_c2, nullptr), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("min_dist < 5"), 0);
    mat_cop_set_err_debug(1);
    log_recorder::clear();
    EXPECT_EQ(mat_cop_classify(&eng->g_c1, &eng->g_c2, nullptr), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("min_dist < 5"), 1);
    mat_cop_set_err_debug(0);
    reset_engine_graphs();
}

TEST(CopStep, ConflictNextToAVertexIsRepaired)
{
    /* An edge of the operand whose start lies inside the result, its end
     * outside, passing 2 units from the result's corner without a split
     * (as a missed crossing would leave it): the repair joins the ends. */
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    graph_add_ring(&eng->g_c1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    const int e = graph_add(&eng->g_c2, seg_edge(5000, 5000, 10002, 10001));
    mat_cop_set_bv1(edge_at(e), MAT_COP_BV_IN);
    mat_cop_set_bv2(edge_at(e), MAT_COP_BV_OUT);
    ASSERT_EQ(mat_cop_classify(&eng->g_c1, &eng->g_c2, nullptr), 0);
    const local_edge &r = *edge_at(e);
    EXPECT_EQ(r.curve.pe.x, 10000);
    EXPECT_EQ(r.curve.pe.y, 10000);
    EXPECT_EQ(mat_cop_bv2(&r), MAT_COP_BV_BOUNDARY);
    int v = 0;
    ASSERT_EQ(mat_cop_edge_value(&r, &v), 0);
    EXPECT_EQ(v, MAT_COP_BV_IN);
    reset_engine_graphs();
}

TEST(CopStep, ConflictCrossingNearAnEndIsRepaired)
{
    /* The operand's edge runs out of the result 3 units before its end
     * without a split: the result's side is split where they touch and
     * the edge's end moves there. */
    log_recorder::install();
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    graph_add_ring(&eng->g_c1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    const int e = graph_add(&eng->g_c2, seg_edge(5000, 5000, 5001, 10003));
    mat_cop_set_bv1(edge_at(e), MAT_COP_BV_IN);
    mat_cop_set_bv2(edge_at(e), MAT_COP_BV_OUT);
    ASSERT_EQ(mat_cop_classify(&eng->g_c1, &eng->g_c2, nullptr), 0);
    EXPECT_EQ(eng->g_c1.num, 5);
    const local_edge &r = *edge_at(e);
    EXPECT_EQ(r.curve.pe.x, 5001);
    EXPECT_EQ(r.curve.pe.y, 10000);
    EXPECT_EQ(mat_cop_bv2(&r), MAT_COP_BV_BOUNDARY);
    int split_ends = 0;
    for (int i : chain_of(eng->g_c1)) {
        const local_edge &c = *edge_at(i);
        split_ends += (c.curve.ps.x == 5001 && c.curve.ps.y == 10000) + (c.curve.pe.x == 5001 && c.curve.pe.y == 10000);
    }
    EXPECT_EQ(split_ends, 2);

    /* crossing in the middle of both: no end near the contact, the repair
     * gives up ("0") */
    reset_engine_graphs();
    graph_add_ring(&eng->g_c1, {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    const int m = graph_add(&eng->g_c2, seg_edge(5000, 5000, 5000, 15000));
    mat_cop_set_bv1(edge_at(m), MAT_COP_BV_IN);
    mat_cop_set_bv2(edge_at(m), MAT_COP_BV_OUT);
    log_recorder::clear();
    EXPECT_EQ(mat_cop_classify(&eng->g_c1, &eng->g_c2, nullptr), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("0"), 1);
    reset_engine_graphs();
}

TEST(CopStep, GraphPrint)
{
    log_recorder::install();
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    graph_add(&eng->g_c1, seg_edge(0, 0, 10, 0));
    graph_add(&eng->g_c2, arc_edge({10, 0}, {0, 10}, {0, 0}, 1));
    log_recorder::clear();
    mat_cop_print_graphs();
    EXPECT_EQ(log_recorder::count_text(" c1 (1 edges) lim=(0 0) (10 0) \n"), 1);
    EXPECT_EQ(log_recorder::count_text("bv1=O bv2=O bve=O\n"), 2);
    EXPECT_EQ(log_recorder::count_text(" CW bv1"), 1);
    EXPECT_EQ(log_recorder::count_text("GLOBAL : alloc = "), 1);
    reset_engine_graphs();
}

/* The whole print of both graphs against text written from its format:
 * every letter, both arc directions, coordinates rounded half away from
 * zero. */
TEST(CopStep, GraphPrintGoldenText)
{
    log_recorder::install();
    reset_engine_graphs();
    mat_cop_state *eng = mat_cop_eng();
    const int a = graph_add(&eng->g_c1, seg_edge(-2.5, 0, 0, 100.5));
    const int b = graph_add(&eng->g_c1, seg_edge(0, 100.5, -2.5, 0));
    mat_cop_set_bv1(edge_at(a), MAT_COP_BV_IN);
    mat_cop_set_bv2(edge_at(a), MAT_COP_BV_BOUNDARY);
    mat_cop_set_bve(edge_at(a), MAT_COP_BV_UNSET);
    const int c = graph_add(&eng->g_c2, arc_edge({10, 0}, {0, 10}, {0, 0}, 0));
    const int d = graph_add(&eng->g_c2, arc_edge({0, 10}, {10, 0}, {0, 0}, 1));
    mat_cop_set_bve(edge_at(d), MAT_COP_BV_IN);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    ASSERT_GE(d, 0);
    auto idx = [](int i) {
        char buf[16];
        snprintf(buf, sizeof buf, "%2d", i);
        return std::string(buf);
    };
    log_recorder::clear();
    mat_cop_print_graphs();
    std::string got;
    for (const auto &r : log_recorder::records())
        got += r.text;
    const std::string want = "---------------------------------------\n"
                             " c1 (2 edges) lim=(-3 0) (0 101) \n-------------------------------------\n"
                             " 1 s" + idx(a) + " : -3    0     0     101   bv1=I bv2=B bve=?\n"
                             " 2 s" + idx(b) + " : 0     101   -3    0     bv1=O bv2=O bve=O\n"
                             " c2 (2 edges) lim=(0 0) (10 10) \n-------------------------------------\n"
                             " 1 c" + idx(c) + " : 10    0     0     10    0     0     CCW bv1=O bv2=O bve=O\n"
                             " 2 c" + idx(d) + " : 0     10    10    0     0     0     CW bv1=O bv2=O bve=I\n"
                             "GLOBAL : alloc = " + std::to_string(*eng->pool.num_alloc) +
                             " num_free = " + std::to_string(*eng->pool.num_free) + "\n";
    EXPECT_EQ(got, want);
    reset_engine_graphs();
}

} // namespace
