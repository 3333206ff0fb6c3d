/* Polygon records: creation, appending, closing, orientation, area,
 * reversal, box recomputation. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <string>

#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

// Builds polygons edge by edge or through the shared helpers, closes them, and checks the joins,
// box, top edge, orientation and signed area against independently computed values. A polygon is
// one array of records: a head, a limits record, then the edges. Adding edges joins each end to
// the next start and widens the box; closing joins the last edge to the first, settles the
// orientation and sets the checked flag, without which the box, the area and reversal are refused.
// Clockwise means positive area and an island, counter-clockwise a hole. The text here is the
// check logged when the box of an unclosed polygon is asked for.
const char *kChecked =
    "( ((((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (poly))->e.poly.flags.is_checked))";

// Compares the number of live blocks before and after each test, so polygons must be freed even
// where the call under test was meant to fail.
class Poly : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        blocks_ = live_blocks_now();
    }
    void TearDown() override { EXPECT_EQ(live_blocks_now(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

// Only the start point is given. The end is filled in when the next edge is joined or the polygon
// is closed.
mat_cont_struc seg_rec(int x, int y)
{
    PEdge e;
    e.p = {x, y};
    return make_rec(e);
}

/* Exact shoelace area of integer vertices, clockwise positive, doubled. */
__int128 shoelace2(const std::vector<point> &pts)
{
    // Kept doubled and in integers so that nothing is rounded. For the square (0,0), (0,a), (a,a),
    // (a,0) the terms are 0, -a*a, -a*a and 0, and the negated sum is 2*a*a.
    __int128 s = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        const point &a = pts[i], &b = pts[(i + 1) % pts.size()];
        s += (__int128)a.x * b.y - (__int128)b.x * a.y;
    }
    // The plain sum is positive counter-clockwise, so the sign is turned to match the polygon
    // code.
    return -s;
}

TEST_F(Poly, CreateFieldsAndCounts)
{
    struct {
        int nrec, nalloc;
    } cases[] = {{0, 2}, {1, 3}, {2, 2}, {7, 7}};
    // From 2 up the request counts records, head and limits included, and is taken as it stands.
    // The smaller requests 0 and 1 get two records added, giving 2 and 3.
    for (auto c : cases) {
        mat_cont_struc *p = nullptr;
        ASSERT_EQ(mat__poly_create(c.nrec, &p), 0);
        EXPECT_EQ(MAT_REC_TYPE(p), MAT_CONT_TYPE_POLY);
        EXPECT_EQ(p->flags, (uint32_t)MAT_CONT_TYPE_POLY);
        EXPECT_EQ(p->e.poly.nalloc, c.nalloc);
        EXPECT_EQ(p->e.poly.nedge, 0);
        EXPECT_EQ(p->e.poly.ntop, -1);
        EXPECT_EQ(p->e.poly.ytop, -2147483647);
        EXPECT_EQ(p->e.poly.next_isl, -1);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
        EXPECT_EQ(MAT_POLY_GET_CHECKED(p), 0);
        const mat_cont_struc *l = MAT_POLY_LIM(p);
        EXPECT_EQ(MAT_REC_TYPE(l), MAT_CONT_TYPE_LIM);
        EXPECT_EQ(l->e.lim.xff, 0);
        EXPECT_EQ(l->e.lim.yff, 0);
        // The empty box is inside out, so the first point merged into it replaces both the minimum
        // and the maximum.
        EXPECT_EQ(l->e.lim.limits.x_min, INT_MAX);
        EXPECT_EQ(l->e.lim.limits.y_min, INT_MAX);
        EXPECT_EQ(l->e.lim.limits.x_max, -INT_MAX);
        EXPECT_EQ(l->e.lim.limits.y_max, -INT_MAX);
        int n = -1;
        EXPECT_EQ(mat__poly_get_nedges(p, &n), 0);
        EXPECT_EQ(n, 0);
        limits lim;
        // Clears what earlier rounds logged, so that exactly one check can be demanded below.
        log_recorder::clear();
        EXPECT_EQ(mat__poly_get_limits(p, &lim), 20001);
        ASSERT_EQ(log_recorder::checks().size(), 1u);
        EXPECT_EQ(log_recorder::checks()[0], kChecked);
        mat__poly_free(p);
    }
}

TEST_F(Poly, ArgumentChecks)
{
    mat_cont_struc *p = nullptr;
    EXPECT_EQ(mat__poly_create(-1, &p), 20001);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mat__poly_create(2, nullptr), 20001);
    int n;
    limits lim;
    log_recorder::clear();
    EXPECT_EQ(mat__poly_get_nedges(nullptr, &n), 20001);
    EXPECT_EQ(mat__poly_get_limits(nullptr, &lim), 20001);
    EXPECT_EQ(mat__poly_close(nullptr), 20001);
    std::vector<std::string> want = {"((unsigned int)(poly) > 1000)", "((unsigned int)(poly) > 1000)",
                                     "((unsigned int)(poly) > 1000)"};
    // The whole list is compared, so each of the three calls must log one check and nothing more.
    EXPECT_EQ(log_recorder::checks(), want);
    // Freeing a null polygon is no error, unlike the other calls here.
    EXPECT_EQ(mat__poly_free(nullptr), 0);

    ASSERT_EQ(mat__poly_create(2, &p), 0);
    mat_cont_struc r = seg_rec(0, 0);
    EXPECT_EQ(mat__poly_add_edges(nullptr, &r, 1), 20001);
    EXPECT_EQ(mat__poly_add_edges(&p, &r, 0), 20001);
    EXPECT_EQ(mat__poly_close(p), 20001); /* no edges */
    mat_cont_struc *edge = nullptr;
    EXPECT_EQ(mat__poly_get_edge(p, 0, &edge), 20001);
    /* An edge of another kind is refused where it is joined. */
    mat_cont_struc bad[2] = {seg_rec(0, 0), seg_rec(5, 5)};
    // The bad record stands first with a good one behind it, so the batch contains a join in which
    // its type is looked at.
    MAT_REC_SET_TYPE(&bad[0], MAT_CONT_TYPE_DEL);
    EXPECT_EQ(mat__poly_add_edges(&p, bad, 2), 20001);
    // Two records, because the polygon check reads the type of the record after the head as well.
    // Zeroed, neither has the type it needs.
    mat_cont_struc not_poly[2];
    memset(not_poly, 0, sizeof not_poly);
    EXPECT_EQ(mat__poly_get_nedges(not_poly, &n), 20001);
    EXPECT_EQ(mat__poly_recalc_limits(not_poly), 19001);
    EXPECT_EQ(mat__poly_recalc_limits(nullptr), 19001);
    mat__poly_free(p);
}

TEST_F(Poly, GrowthNeededPlus300)
{
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    std::vector<int> seen;
    for (int i = 0; i < 700; i++) {
        mat_cont_struc r = seg_rec(i, (i * 7919) % 1000);
        // Takes the address of the pointer because growing may move the array. Edge pointers
        // fetched earlier should be fetched again after an add.
        ASSERT_EQ(mat__poly_add_edges(&p, &r, 1), 0);
        if (seen.empty() || seen.back() != p->e.poly.nalloc) {
            seen.push_back(p->e.poly.nalloc);
            /* the array grows exactly when the edges would not fit */
            if (seen.size() > 1) {
                // The edge just added is already counted, so nedge + 2 - 1 is the number of
                // records in use before it. That must equal the old allocation, meaning the array
                // was full to the last record.
                EXPECT_EQ(p->e.poly.nedge + 2 - 1, seen[seen.size() - 2]) << "grew early/late";
            }
        }
    }
    // The new size is edges held plus edges added plus 300, with the two leading records not added
    // on top. The first edge gives 0 + 1 + 300 = 301, which holds 299 edges; the 300th gives 299 +
    // 1 + 300 = 600, and the 599th gives 899.
    std::vector<int> want = {301, 600, 899};
    EXPECT_EQ(seen, want);
    /* A batch grows to the needed count + 300. */
    std::vector<mat_cont_struc> batch;
    for (int i = 0; i < 1000; i++)
        batch.push_back(seg_rec(1000 + i, i));
    ASSERT_EQ(mat__poly_add_edges(&p, batch.data(), 1000), 0);
    EXPECT_EQ(p->e.poly.nalloc, 700 + 1000 + 300);
    EXPECT_EQ(p->e.poly.nedge, 1700);
    mat__poly_free(p);
}

TEST_F(Poly, AppendJoinsTopAndBox)
{
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    /* The caller's ends are not kept. */
    mat_cont_struc a[3] = {seg_rec(0, 0), seg_rec(0, 100), seg_rec(50, 300)};
    a[0].e.seg.pe = {999, 999};
    ASSERT_EQ(mat__poly_add_edges(&p, a, 3), 0);
    // Joining writes into the caller's own array: the end of a[0] becomes the start of a[1],
    // (0,100), in place of the 999 set above.
    EXPECT_EQ(a[0].e.seg.pe.x, 0);
    EXPECT_EQ(a[0].e.seg.pe.y, 100);
    EXPECT_EQ(p->e.poly.ntop, 2);
    EXPECT_EQ(p->e.poly.ytop, 300);
    /* the last edge of the batch is not yet in the box */
    limits l = MAT_POLY_LIM(p)->e.lim.limits;
    EXPECT_EQ(l.x_min, 0);
    // Only the two joined edges count so far, reaching from (0,0) through (0,100) to (50,300). The
    // third has no end until another edge or the closing supplies one.
    EXPECT_EQ(l.x_max, 50);
    EXPECT_EQ(l.y_max, 300);
    mat_cont_struc b = seg_rec(400, 300);
    ASSERT_EQ(mat__poly_add_edges(&p, &b, 1), 0);
    l = MAT_POLY_LIM(p)->e.lim.limits;
    EXPECT_EQ(l.x_max, 400); /* the joined edge (50,300)-(400,300) */
    EXPECT_EQ(p->e.poly.ntop, 2); /* equal height: the earlier edge keeps the top */
    ASSERT_EQ(mat__poly_close(p), 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 3)->e.seg.pe.x, 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 3)->e.seg.pe.y, 0);
    EXPECT_EQ(MAT_POLY_GET_CHECKED(p), 1);
    EXPECT_EQ(p->e.poly.next_isl, -1);
    ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
    EXPECT_EQ(l.x_min, 0);
    EXPECT_EQ(l.y_min, 0);
    EXPECT_EQ(l.x_max, 400);
    EXPECT_EQ(l.y_max, 300);
    mat_cont_struc *e = nullptr;
    ASSERT_EQ(mat__poly_get_edge(p, 3, &e), 0);
    // The pointer leads into the polygon's own array and is not a copy, so writing through it
    // changes the polygon.
    EXPECT_EQ(e, MAT_POLY_EDGE(p, 3));
    EXPECT_EQ(mat__poly_get_edge(p, 4, &e), 20001);
    mat__poly_free(p);
}

TEST_F(Poly, SquaresAndDegenerateOrientation)
{
    const int a = 1000;
    mat_cont_struc *cw = build_pts({{0, 0}, {0, a}, {a, a}, {a, 0}});
    mat_cont_struc *ccw = build_pts({{0, 0}, {a, 0}, {a, a}, {0, a}});
    // Two points make a line out and back with zero area, and a polygon without a direction is
    // taken as an island.
    mat_cont_struc *flat = build_pts({{0, 0}, {a, a}});
    ASSERT_TRUE(cw && ccw && flat);
    double area = 0;
    EXPECT_EQ(MAT_POLY_GET_ISLAND(cw), 1);
    ASSERT_EQ(mat__poly_calc_area(cw, &area), 0);
    EXPECT_DOUBLE_EQ(area, (double)a * a);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(ccw), 0);
    ASSERT_EQ(mat__poly_calc_area(ccw, &area), 0);
    EXPECT_DOUBLE_EQ(area, -(double)a * a);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(flat), 1);
    ASSERT_EQ(mat__poly_calc_area(flat, &area), 0);
    EXPECT_EQ(area, 0.0);
    mat__poly_free(cw);
    mat__poly_free(ccw);
    mat__poly_free(flat);
}

TEST_F(Poly, ExactShoelaceOfRandomSegmentPolygons)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(-100000000, 100000000);
    for (int t = 0; t < 2000; t++) {
        int n = 3 + (int)(rng() % 30);
        std::vector<point> pts;
        for (int i = 0; i < n; i++)
            pts.push_back({coord(rng), coord(rng)});
        mat_cont_struc *p = build_pts(pts);
        ASSERT_NE(p, nullptr);
        __int128 twice = shoelace2(pts);
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(p, &area), 0);
        double want = (double)twice / 2.0;
        // The reference is exact until its conversion to double, so the tolerance covers only the
        // rounding of the tested sum, with one unit for areas close to zero.
        EXPECT_NEAR(area, want, fabs(want) * 1e-12 + 1.0);
        // These random polygons may cross themselves, but the sign of the total still gives the
        // orientation. A total of exactly zero has no sign and is left out.
        if (twice != 0) {
            EXPECT_EQ(MAT_POLY_GET_ISLAND(p), twice > 0 ? 1 : 0);
        }
        /* box and top from the vertices */
        limits l;
        ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
        int ymax = INT_MIN, first_top = -1;
        for (int i = 0; i < n; i++)
            if (pts[i].y > ymax) {
                ymax = pts[i].y;
                first_top = i;
            }
        EXPECT_EQ(l.y_max, ymax);
        EXPECT_EQ(p->e.poly.ytop, ymax);
        EXPECT_EQ(p->e.poly.ntop, first_top);
        mat__poly_free(p);
    }
}

/* A random star-shaped polygon whose edges are arcs with probability
 * `arc_share`, each arc the minor arc about a centre off its chord. */
std::vector<PEdge> random_arc_polygon(std::mt19937 &rng, double arc_share)
{
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    int n = 3 + (int)(rng() % 10);
    std::vector<double> ang;
    for (int i = 0; i < n; i++)
        ang.push_back(u01(rng) * 2 * M_PI);
    std::sort(ang.begin(), ang.end());
    bool reverse = rng() & 1;
    std::vector<point> v;
    for (int i = 0; i < n; i++) {
        // Angles are sorted, so the vertices go round the origin in one sense, and reading them
        // backwards gives the other. Both islands and holes thus come up.
        double a = ang[reverse ? n - 1 - i : i];
        double r = 2e7 + u01(rng) * 6e7;
        v.push_back({(int)lround(r * cos(a)), (int)lround(r * sin(a))});
    }
    std::vector<PEdge> out;
    for (int i = 0; i < n; i++) {
        PEdge e;
        e.p = v[i];
        const point &q = v[(i + 1) % n];
        double dx = q.x - e.p.x, dy = q.y - e.p.y, len = hypot(dx, dy);
        // Short chords stay segments: the centre is rounded to whole units, and on a short chord
        // that shift would be large compared with the arc.
        if (u01(rng) < arc_share && len > 1000) {
            double side = (rng() & 1) ? 1.0 : -1.0;
            // The centre lies 0.3 to 3 chord lengths from the middle of the chord, on either side.
            // It is never on the chord, so the arc is not a half circle and its minor side is well
            // defined.
            double off = (0.3 + u01(rng) * 2.7) * len * side;
            double mx = (e.p.x + q.x) / 2.0, my = (e.p.y + q.y) / 2.0;
            e.arc = true;
            // (-dy, dx) / len is the unit normal to the left of the chord, so a positive offset
            // puts the centre on the left.
            e.c = {(int)lround(mx - dy / len * off), (int)lround(my + dx / len * off)};
            // Positive when the centre is left of the chord, where the minor arc runs
            // counter-clockwise. From (0,0) to (10,0) with centre (5,5) it is 10 * 5 = 50, so cw
            // stays false. It is worked out from the rounded centre, the one the polygon gets.
            double cross = dx * ((double)e.c.y - e.p.y) - dy * ((double)e.c.x - e.p.x);
            e.cw = cross < 0; /* the minor arc */
        }
        out.push_back(e);
    }
    return out;
}

TEST_F(Poly, ArcAreaAndOrientationAgreeWithDensifiedOracle)
{
    std::mt19937 rng(11);
    for (int t = 0; t < 1000; t++) {
        std::vector<PEdge> edges = random_arc_polygon(rng, 0.5);
        mat_cont_struc *p = build_poly(edges, t % 2 == 0);
        ASSERT_NE(p, nullptr) << "case " << t;
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(p, &area), 0);
        double want = oracle_area(p);
        EXPECT_NEAR(area, want, fabs(want) * 1e-6) << "case " << t;
        // Zero goes with the islands here too, as with the flat polygon.
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), want >= 0 ? 1 : 0) << "case " << t;
        /* every arc's box lies inside the polygon box */
        limits l;
        ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
        for (const dpt &q : densify(p, 64)) {
            EXPECT_GE(q.x, l.x_min - 1.0);
            EXPECT_LE(q.x, l.x_max + 1.0);
            EXPECT_GE(q.y, l.y_min - 1.0);
            EXPECT_LE(q.y, l.y_max + 1.0);
        }
        mat__poly_free(p);
    }
}

TEST_F(Poly, FullCirclesAndLenses)
{
    const int r = 1000000;
    for (int cw = 0; cw <= 1; cw++) {
        PEdge e;
        e.p = {-r, 0};
        e.arc = true;
        e.c = {0, 0};
        e.cw = cw;
        // With a single edge, closing joins the arc to its own start. Start and end coincide, so
        // only the turn flag can tell the orientation.
        mat_cont_struc *p = build_poly({e});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), cw);
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(p, &area), 0);
        // The product starts with M_PI and so stays in double; r * r as int would be 10^12 and
        // overflow.
        EXPECT_NEAR(area, (cw ? 1 : -1) * M_PI * r * r, M_PI * r * r * 1e-6);
        limits l;
        ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
        // The only vertex is (-r, 0), so the other three sides of the box have to come from the
        // extreme points of the arc itself.
        EXPECT_EQ(l.x_min, -r);
        EXPECT_EQ(l.x_max, r);
        EXPECT_EQ(l.y_min, -r);
        EXPECT_EQ(l.y_max, r);
        EXPECT_EQ(p->e.poly.ytop, r);
        mat__poly_free(p);
    }
    /* A crescent: the upper half circle (clockwise, spans the width and the
     * top) back along a flat arc of a larger circle (counter-clockwise). */
    PEdge outer, inner;
    outer.p = {-1000, 0};
    outer.arc = true;
    outer.c = {0, 0};
    outer.cw = true;
    inner.p = {1000, 0};
    inner.arc = true;
    // The radius is sqrt(1000^2 + 3000^2), about 3162, so this arc rises to only about y = 162
    // while the outer one reaches 1000. The area between them is enclosed clockwise.
    inner.c = {0, -3000};
    inner.cw = false;
    // Both arcs take a turn as edge 0, since the orientation must not depend on where the edge
    // list begins.
    for (int order = 0; order < 2; order++) {
        std::vector<PEdge> edges = order == 0 ? std::vector<PEdge>{outer, inner} : std::vector<PEdge>{inner, outer};
        mat_cont_struc *p = build_poly(edges);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1) << "order " << order;
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(p, &area), 0);
        EXPECT_GT(area, 0);
        EXPECT_NEAR(area, oracle_area(p), fabs(area) * 1e-6);
        mat__poly_free(p);
    }
    /* The same lens reversed is a hole, whichever arc comes first. */
    outer.p = {1000, 0};
    // Swapping the start points and turning both flags runs the same outline the other way.
    outer.cw = false;
    inner.p = {-1000, 0};
    inner.cw = true;
    for (int order = 0; order < 2; order++) {
        std::vector<PEdge> edges = order == 0 ? std::vector<PEdge>{outer, inner} : std::vector<PEdge>{inner, outer};
        mat_cont_struc *p = build_poly(edges);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 0) << "order " << order;
        mat__poly_free(p);
    }
    /* A half disc: segment and arc take the arc's direction. */
    PEdge chord;
    chord.p = {1000, 0};
    mat_cont_struc *half = build_poly({outer, chord});
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(half), 0);
    mat__poly_free(half);
}

TEST_F(Poly, SplitCurvePieces)
{
    struct {
        point ps, pc;
        int cw;
        point pe;
        int count;
    } cases[] = {
        {{1000, 0}, {0, 0}, 0, {1000, 0}, 4},      /* full circle */
        {{1000, 10}, {0, 0}, 0, {707, 707}, 1},    /* small, above the centre */
        {{1000, 10}, {0, 0}, 0, {-1000, 10}, 2},   /* across the top */
        {{1000, 10}, {0, 0}, 1, {-1000, 10}, 4},   /* the long way round */
        {{1000, -10}, {0, 0}, 0, {1000, 10}, 2},   /* short, across the axis */
    };
    // The counts fit cuts where the arc crosses the horizontal and vertical lines through its
    // centre. Clockwise from (1000,10) to (-1000,10) it passes the rightmost, lowest and leftmost
    // points, which makes 4 pieces; the other way it passes only the top, which makes 2.
    for (auto &c : cases) {
        mat_cont_struc arc;
        memset(&arc, 0, sizeof arc);
        MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
        arc.e.curve.ps = c.ps;
        arc.e.curve.pe = c.pe;
        arc.e.curve.pc = c.pc;
        MAT_CURVE_SET_CW(arc.e.curve.flags, c.cw);
        // Five is the most such cuts can give: an arc that begins and ends inside the same
        // quadrant after almost a full turn crosses four axis points.
        mat_cont_struc pieces[5];
        int count = -1;
        ASSERT_EQ(mat_poly_split_curve(&arc, pieces, &count), 0);
        EXPECT_EQ(count, c.count);
        /* the pieces chain and turn the way of the arc */
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(MAT_CURVE_GET_CW(pieces[i].e.curve.flags), c.cw);
            if (i > 0) {
                EXPECT_EQ(pieces[i].e.curve.ps.x, pieces[i - 1].e.curve.pe.x);
                EXPECT_EQ(pieces[i].e.curve.ps.y, pieces[i - 1].e.curve.pe.y);
            }
        }
    }
}

TEST_F(Poly, ReverseTwiceIsIdentityAndRecalcAgrees)
{
    std::mt19937 rng(3);
    for (int t = 0; t < 200; t++) {
        mat_cont_struc *p = build_poly(random_arc_polygon(rng, 0.4));
        ASSERT_NE(p, nullptr);
        int n = p->e.poly.nedge;
        // Copies the head, the limits record and all n edges, so the later comparison covers the
        // flags and the box too.
        std::vector<mat_cont_struc> before(p, p + n + 2);
        double a0 = 0, a1 = 0;
        ASSERT_EQ(mat__poly_calc_area(p, &a0), 0);
        ASSERT_EQ(mat__poly_change_dir(p), 0);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), !MAT_POLY_GET_ISLAND(&before[0]));
        // Reversal turns the edge order round, so edge i becomes n - 1 - i. With 5 edges, a top at
        // index 1 moves to 3.
        EXPECT_EQ(p->e.poly.ntop, n - 1 - before[0].e.poly.ntop);
        EXPECT_EQ(MAT_POLY_GET_CHECKED(p), 1);
        ASSERT_EQ(mat__poly_calc_area(p, &a1), 0);
        /* arcs are cut into pieces rebuilt on the grid, so the two
         * directions agree to the rounding of the piece ends */
        EXPECT_NEAR(a1, -a0, fabs(a0) * 1e-6);
        ASSERT_EQ(mat__poly_change_dir(p), 0);
        // Reversing twice has to restore every byte, stricter than the area test above: the stored
        // edges may only be swapped about, not recomputed.
        EXPECT_EQ(memcmp(p, before.data(), (n + 2) * sizeof(mat_cont_struc)), 0);
        /* recomputing the box from the edges gives the box of closing */
        limits l0 = MAT_POLY_LIM(p)->e.lim.limits;
        int ytop = p->e.poly.ytop;
        // Rewrites the box and ytop in place, which is why both are saved beforehand.
        ASSERT_EQ(mat__poly_recalc_limits(p), 0);
        limits l1 = MAT_POLY_LIM(p)->e.lim.limits;
        /* closing boxes the re-centred double arc, recomputation the
         * integer one: they agree within a unit */
        EXPECT_NEAR(l1.x_min, l0.x_min, 1);
        EXPECT_NEAR(l1.y_min, l0.y_min, 1);
        EXPECT_NEAR(l1.x_max, l0.x_max, 1);
        EXPECT_NEAR(l1.y_max, l0.y_max, 1);
        EXPECT_NEAR(p->e.poly.ytop, ytop, 1);
        mat__poly_free(p);
    }
    mat_cont_struc *open = nullptr;
    ASSERT_EQ(mat__poly_create(2, &open), 0);
    // Reversal and area both need a closed polygon, and this one has neither edges nor the checked
    // flag.
    EXPECT_EQ(mat__poly_change_dir(open), 20001);
    double a;
    EXPECT_EQ(mat__poly_calc_area(open, &a), 20001);
    mat__poly_free(open);
}

TEST_F(Poly, AddShapesSkipsTinyPieces)
{
    shape s[4];
    memset(s, 0, sizeof s);
    s[0].type = MAT_SHAPE_SEG;
    s[0].s.seg = {{0, 0}, {0, 1000}};
    s[1].type = MAT_SHAPE_SEG;
    s[1].s.seg = {{0, 1000}, {1, 1001}}; /* 1 unit: skipped */
    s[2].type = MAT_SHAPE_CURVE;
    s[2].s.curve = {{1, 1001}, {1001, 1}, {1001, 1001}, MAT_CURVE_CW_BIT};
    s[3].type = MAT_SHAPE_SEG;
    s[3].s.seg = {{1001, 1}, {0, 0}};
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    // The skipped piece leaves no gap, because joining takes the start of the next edge kept: the
    // first segment now ends at (1,1001) instead of (0,1000). Four shapes make three edges, and
    // the curve moves to index 1.
    ASSERT_EQ(mat__poly_add_mat_shapes(&p, s, 4), 0);
    EXPECT_EQ(p->e.poly.nedge, 3);
    EXPECT_EQ(MAT_REC_TYPE(MAT_POLY_EDGE(p, 1)), MAT_CONT_TYPE_CURVE);
    mat__poly_free(p);
    /* alone, the tiny segment is kept */
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    ASSERT_EQ(mat__poly_add_mat_shapes(&p, &s[1], 1), 0);
    EXPECT_EQ(p->e.poly.nedge, 1);
    shape bad;
    memset(&bad, 0, sizeof bad);
    // Of the shapes tried here, segments and curves become edges, while a circle is refused.
    bad.type = MAT_SHAPE_CIRCLE;
    EXPECT_EQ(mat__poly_add_mat_shapes(&p, &bad, 1), 20001);
    mat__poly_free(p);
}

TEST_F(Poly, ArcsAreRecentredWhenJoined)
{
    /* The centre given is off the bisector of the ends; joining moves it. */
    PEdge a, b;
    a.p = {0, 0};
    a.arc = true;
    a.c = {5003, -20};
    a.cw = true;
    b.p = {10000, 0};
    mat_cont_struc *p = build_poly({a, b});
    ASSERT_NE(p, nullptr);
    const mat_curve &c = MAT_POLY_EDGE(p, 0)->e.curve;
    double rs = hypot(c.ps.x - c.pc.x, c.ps.y - c.pc.y), re = hypot(c.pe.x - c.pc.x, c.pe.y - c.pc.y);
    // As given, the centre is about 5003 from one end and 4997 from the other. After joining, the
    // radii may differ only by what rounding the centre to whole units leaves.
    EXPECT_LE(fabs(rs - re), 1.5);
    EXPECT_EQ(c.pc.x, 5000);
    mat__poly_free(p);
}

TEST_F(Poly, JoinEndsKeepsFlags)
{
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    mat_cont_struc r[3] = {seg_rec(0, 0), seg_rec(1000, 0), seg_rec(1000, 1000)};
    ASSERT_EQ(mat__poly_add_edges(&p, r, 3), 0);
    // Joining the ends closes the outline and updates the box but must not set the checked flag or
    // the orientation, which is the part closing adds.
    uint32_t flags = (uint32_t)p->e.poly.flags;
    ASSERT_EQ(mat__poly_join_ends(p), 0);
    EXPECT_EQ((uint32_t)p->e.poly.flags, flags);
    EXPECT_EQ(MAT_POLY_EDGE(p, 2)->e.seg.pe.x, 0);
    EXPECT_EQ(MAT_POLY_LIM(p)->e.lim.limits.y_max, 1000);
    mat__poly_free(p);
}

TEST_F(Poly, TopTouchOfSegmentsChangesNothing)
{
    /* A comb whose two teeth reach the same height: the later tooth's top
     * touches nothing at the first tooth, and next_isl stays -1. */
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    point pts[] = {{0, 0}, {0, 100}, {10, 100}, {10, 50}, {20, 50}, {20, 100}, {30, 100}, {30, 0}};
    for (point q : pts) {
        mat_cont_struc r = seg_rec(q.x, q.y);
        ASSERT_EQ(mat__poly_add_edges_round(&p, &r, 1, 1, 1), 0);
    }
    ASSERT_EQ(mat__poly_close(p), 0);
    EXPECT_EQ(p->e.poly.next_isl, -1);
    // Edges 1, 2, 5 and 6 all start at height 100, and the first of them keeps the top.
    EXPECT_EQ(p->e.poly.ntop, 1);
    EXPECT_EQ(MAT_POLY_EDGE(p, 5)->e.seg.ps.y, 100);
    mat__poly_free(p);
}

TEST_F(Poly, CirclePolygon)
{
    mat_circle c = {{100, -50}, 1000};
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__cont_circle(&c, &p), 0);
    ASSERT_EQ(p->e.poly.nedge, 1);
    const mat_cont_struc *e = MAT_POLY_EDGE(p, 0);
    EXPECT_EQ(MAT_REC_TYPE(e), MAT_CONT_TYPE_CURVE);
    // The circle becomes one full clockwise arc that starts and ends at its leftmost point, 100 -
    // 1000 = -900, at the height of the centre. The polygon comes back already closed, so its box
    // can be read at once.
    EXPECT_EQ(e->e.curve.ps.x, -900);
    EXPECT_EQ(e->e.curve.ps.y, -50);
    EXPECT_EQ(e->e.curve.pe.x, -900);
    EXPECT_EQ(e->e.curve.pe.y, -50);
    EXPECT_EQ(e->e.curve.pc.x, 100);
    EXPECT_EQ(e->e.curve.pc.y, -50);
    EXPECT_EQ(e->e.curve.flags, MAT_CURVE_CW_BIT);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
    EXPECT_EQ(MAT_POLY_GET_CHECKED(p), 1);
    limits l;
    ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
    EXPECT_EQ(l.x_min, -900);
    EXPECT_EQ(l.x_max, 1100);
    EXPECT_EQ(l.y_min, -1050);
    EXPECT_EQ(l.y_max, 950);
    mat__poly_free(p);
    EXPECT_EQ(mat__cont_circle(nullptr, &p), 19001);
    EXPECT_EQ(mat__cont_circle(&c, nullptr), 19001);
}

TEST_F(Poly, CirclePolygonOutsideTheCoordinateRange)
{
    const char *text =
        "abs(circle->pc.x) + abs(circle->r) <= INT_MAX && abs(circle->pc.y) + abs(circle->r) <= INT_MAX";
    // The sums are 4,000,000,000 in x for the first and 2,200,000,000 in y for the second, both
    // above INT_MAX. The third has a radius whose absolute value does not fit an int, so the check
    // must be worked out in a wider type.
    mat_circle bad[] = {{{-2000000000, 0}, 2000000000}, {{0, 2000000000}, 200000000}, {{0, 0}, INT_MIN}};
    for (const mat_circle &c : bad) {
        log_recorder::clear();
        // A recognisable pointer value that is never followed; finding it unchanged shows that a
        // refused call does not write its output.
        mat_cont_struc *p = reinterpret_cast<mat_cont_struc *>(0x5000);
        EXPECT_EQ(mat__cont_circle(&c, &p), 19001);
        EXPECT_EQ(p, reinterpret_cast<mat_cont_struc *>(0x5000));
        ASSERT_EQ(log_recorder::checks().size(), 1u);
        EXPECT_EQ(log_recorder::checks()[0], text);
    }
    // The largest circle allowed at this centre: 1000000000 + (INT_MAX - 1000000000) is exactly
    // INT_MAX. Its leftmost point is -INT_MAX and its rightmost INT_MAX - 2000000000, so the limit
    // itself is accepted and nothing wraps.
    mat_circle edge = {{-1000000000, 5}, INT_MAX - 1000000000};
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__cont_circle(&edge, &p), 0);
    EXPECT_EQ(MAT_POLY_EDGE(p, 0)->e.curve.ps.x, -INT_MAX);
    limits l;
    ASSERT_EQ(mat__poly_get_limits(p, &l), 0);
    EXPECT_EQ(l.x_min, -INT_MAX);
    EXPECT_EQ(l.x_max, INT_MAX - 2000000000);
    mat__poly_free(p);
}

} // namespace
