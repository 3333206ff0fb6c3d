/* Polygon simplification: collinear segments and co-circular arcs merge,
 * no vertex moves, edge 0's start stays. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <set>
#include <utility>

#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

const char *kClosed =
    "((unsigned int)(poly_p) > 1000) && ((unsigned int)(*poly_p) > 1000) && ( ((((mat_cont_struc *) (*poly_p))->flags.type) == 1 && (((mat_cont_struc *) ((*poly_p)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (*poly_p))->e.poly.flags.is_checked))";

class Simplify : public ::testing::Test {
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

std::vector<point> starts(const mat_cont_struc *p)
{
    std::vector<point> v;
    for (int i = 0; i < p->e.poly.nedge; i++)
        v.push_back(MAT_POLY_EDGE(p, i)->e.seg.ps);
    return v;
}

/* Simplifies and checks the invariants: same area and orientation, no new
 * vertex, start vertex kept, a checked polygon of joined edges. */
mat_cont_struc *simplify_checked(mat_cont_struc *p, double area_slack = 0.0)
{
    double a0 = 0, a1 = 0;
    EXPECT_EQ(mat__poly_calc_area(p, &a0), 0);
    std::vector<point> before = starts(p);
    int island = MAT_POLY_GET_ISLAND(p);
    EXPECT_EQ(mat__poly_simplify(&p), 0);
    EXPECT_EQ(mat__poly_calc_area(p, &a1), 0);
    EXPECT_NEAR(a1, a0, fabs(a0) * 1e-9 + 1e-3 + area_slack);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(p), island);
    EXPECT_EQ(MAT_POLY_GET_CHECKED(p), 1);
    std::vector<point> after = starts(p);
    EXPECT_LE(after.size(), before.size());
    EXPECT_EQ(after[0].x, before[0].x);
    EXPECT_EQ(after[0].y, before[0].y);
    std::set<std::pair<int, int>> old;
    for (point q : before)
        old.insert({q.x, q.y});
    for (point q : after)
        EXPECT_TRUE(old.count({q.x, q.y})) << "new vertex " << q.x << "," << q.y;
    int n = p->e.poly.nedge;
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(p, i), *f = MAT_POLY_EDGE(p, (i + 1) % n);
        EXPECT_EQ(e->e.seg.pe.x, f->e.seg.ps.x);
        EXPECT_EQ(e->e.seg.pe.y, f->e.seg.ps.y);
    }
    return p;
}

TEST_F(Simplify, RectangleWithSidesInThirds)
{
    /* starting at a corner: 4 edges */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 300}, {0, 600}, {0, 900}, {300, 900}, {600, 900}, {900, 900},
                                   {900, 600}, {900, 300}, {900, 0}, {600, 0}, {300, 0}});
    ASSERT_NE(p, nullptr);
    p = simplify_checked(p);
    EXPECT_EQ(p->e.poly.nedge, 4);
    mat__poly_free(p);
    /* starting inside a side: 5 edges, the start kept */
    p = build_pts({{0, 300}, {0, 600}, {0, 900}, {300, 900}, {600, 900}, {900, 900}, {900, 600}, {900, 300},
                   {900, 0}, {600, 0}, {300, 0}, {0, 0}});
    ASSERT_NE(p, nullptr);
    p = simplify_checked(p);
    EXPECT_EQ(p->e.poly.nedge, 5);
    EXPECT_EQ(MAT_POLY_EDGE(p, 0)->e.seg.ps.y, 300);
    mat__poly_free(p);
}

TEST_F(Simplify, ObliqueSlopesWithinOneMillionth)
{
    struct {
        point end;
        int nedge;
    } cases[] = {
        {{4000000, 4000001}, 3}, /* slopes 1.0 and 1.0000005: merge */
        {{2100000, 2100001}, 4}, /* slopes 1.0 and 1.00001: stay */
    };
    for (auto c : cases) {
        mat_cont_struc *p = build_pts({{0, 0}, {2000000, 2000000}, c.end, {c.end.x, 0}});
        ASSERT_NE(p, nullptr);
        /* the slope tolerance drops a vertex one unit off the line */
        p = simplify_checked(p, 2e6);
        EXPECT_EQ(p->e.poly.nedge, c.nedge);
        mat__poly_free(p);
    }
}

TEST_F(Simplify, ZeroLengthSegmentsAndSpikes)
{
    /* between horizontal segments a zero-length segment goes */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 100}, {50, 100}, {50, 100}, {100, 100}, {100, 0}});
    ASSERT_NE(p, nullptr);
    p = simplify_checked(p);
    EXPECT_EQ(p->e.poly.nedge, 4);
    mat__poly_free(p);
    /* between vertical segments it stays as its own edge */
    p = build_pts({{0, 0}, {0, 50}, {0, 50}, {0, 100}, {100, 100}, {100, 0}});
    ASSERT_NE(p, nullptr);
    p = simplify_checked(p);
    EXPECT_EQ(p->e.poly.nedge, 6);
    mat__poly_free(p);
    /* a spike along the line loses its tip */
    p = build_pts({{0, 0}, {0, 100}, {100, 100}, {150, 100}, {120, 100}, {120, 0}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mat__poly_simplify(&p), 0);
    EXPECT_EQ(p->e.poly.nedge, 4);
    mat__poly_free(p);
}

TEST_F(Simplify, ArcsOfOneCircle)
{
    const int r = 10000;
    std::vector<PEdge> quarters;
    point at[] = {{-r, 0}, {0, r}, {r, 0}, {0, -r}};
    for (point q : at) {
        PEdge e;
        e.p = q;
        e.arc = true;
        e.c = {0, 0};
        e.cw = true;
        quarters.push_back(e);
    }
    mat_cont_struc *p = build_poly(quarters);
    ASSERT_NE(p, nullptr);
    p = simplify_checked(p);
    ASSERT_EQ(p->e.poly.nedge, 1);
    const mat_curve &c = MAT_POLY_EDGE(p, 0)->e.curve;
    EXPECT_EQ(c.ps.x, -r);
    EXPECT_EQ(c.pe.x, -r);
    EXPECT_EQ(c.pe.y, 0);
    EXPECT_EQ(MAT_POLY_GET_ISLAND(p), 1);
    mat__poly_free(p);

    /* same centre, opposite directions: an S of two half circles stays */
    PEdge a, b, s1, s2;
    a.p = {-r, 0};
    a.arc = true;
    a.c = {0, 0};
    a.cw = true;
    b.p = {r, 0};
    b.arc = true;
    b.c = {0, 0};
    b.cw = false;
    s1.p = {r, -2 * r};
    s2.p = {-r, -2 * r};
    p = build_poly({a, b, s1, s2});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mat__poly_simplify(&p), 0);
    EXPECT_EQ(p->e.poly.nedge, 4);
    mat__poly_free(p);

    /* both ends of each arc on the one circle: the half circle and the
     * quarter run back along it stay two arcs */
    PEdge back, chord;
    back.p = {r, 0};
    back.arc = true;
    back.c = {0, 0};
    back.cw = false;
    chord.p = {0, r};
    p = build_poly({a, back, chord});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mat__poly_simplify(&p), 0);
    EXPECT_EQ(p->e.poly.nedge, 3);
    mat__poly_free(p);
}

TEST_F(Simplify, RandomGridPolygonsKeepTheirRegion)
{
    std::mt19937 rng(7);
    for (int t = 0; t < 500; t++) {
        /* an orthogonal staircase outline with many collinear splits */
        std::vector<point> pts;
        int x = 0, y = 0;
        int steps = 2 + (int)(rng() % 8);
        pts.push_back({0, 0});
        for (int i = 0; i < steps; i++) {
            int parts = 1 + (int)(rng() % 3);
            int dy = 100 * (1 + (int)(rng() % 5));
            for (int k = 0; k < parts; k++) {
                y += dy;
                pts.push_back({x, y});
            }
            int dx = 100 * (1 + (int)(rng() % 5));
            for (int k = 0; k < parts; k++) {
                x += dx;
                pts.push_back({x, y});
            }
        }
        pts.push_back({x, 0});
        pts.push_back({x / 2, 0});
        if (rng() & 1)
            std::reverse(pts.begin(), pts.end());
        mat_cont_struc *p = build_pts(pts);
        ASSERT_NE(p, nullptr);
        p = simplify_checked(p);
        mat__poly_free(p);
    }
}

TEST_F(Simplify, RefusesOpenPolygonsAndBadEdges)
{
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    mat_cont_struc *keep = p;
    EXPECT_EQ(mat__poly_simplify(&p), 20001);
    EXPECT_EQ(p, keep);
    ASSERT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(log_recorder::checks()[0], kClosed);
    EXPECT_EQ(mat__poly_simplify(nullptr), 20001);
    mat__poly_free(p);

    p = build_pts({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    ASSERT_NE(p, nullptr);
    MAT_REC_SET_TYPE(MAT_POLY_EDGE(p, 2), MAT_CONT_TYPE_DEL);
    keep = p;
    log_recorder::clear();
    EXPECT_EQ(mat__poly_simplify(&p), 20001);
    EXPECT_EQ(p, keep);
    ASSERT_GE(log_recorder::checks().size(), 1u);
    EXPECT_EQ(log_recorder::checks()[0],
              "(((mat_cont_struc *) (edge))->flags.type) != (((mat_cont_struc *) (edge))->flags.type)");
    mat__poly_free(p);

    /* a checked polygon without edges comes back as it was */
    ASSERT_EQ(mat__poly_create(2, &p), 0);
    MAT_POLY_SET_CHECKED(p, 1);
    keep = p;
    EXPECT_EQ(mat__poly_simplify(&p), 0);
    EXPECT_EQ(p, keep);
    mat__poly_free(p);
}

} // namespace

namespace {

/* The records of a polygon (header, box, edges) as bytes. */
std::vector<unsigned char> poly_bytes(const mat_cont_struc *p)
{
    const size_t n = (size_t)p->e.poly.nedge + 2;
    std::vector<mat_cont_struc> recs(p, p + n);
    recs[0].e.poly.nalloc = 0; /* the room held, not the polygon */
    const unsigned char *b = (const unsigned char *)recs.data();
    return std::vector<unsigned char>(b, b + n * sizeof(mat_cont_struc));
}

} // namespace

/* Closing and simplifying with a known orientation give, byte for byte,
 * what deciding it from the edges gives when the known one is that one:
 * random staircase islands and holes (many collinear splits), outlines
 * with arcs of one circle, lenses of two arcs and short polygons, each
 * with its first vertex moved so that the close has an end to join. */
TEST_F(Simplify, KnownOrientationMatchesDecidedOne)
{
    std::mt19937 rng(29);
    int holes = 0, merged = 0;
    for (int t = 0; t < 300; t++) {
        std::vector<PEdge> edges;
        const int kind = t % 3;
        if (kind == 0) { /* staircase, as above */
            std::vector<point> pts = {{0, 0}};
            int x = 0, y = 0;
            const int steps = 2 + (int)(rng() % 6);
            for (int i = 0; i < steps; i++) {
                const int parts = 1 + (int)(rng() % 3), dy = 100 * (1 + (int)(rng() % 5));
                const int dx = 100 * (1 + (int)(rng() % 5));
                for (int k = 0; k < parts; k++)
                    pts.push_back({x, y += dy});
                for (int k = 0; k < parts; k++)
                    pts.push_back({x += dx, y});
            }
            pts.push_back({x, 0});
            pts.push_back({x / 2, 0});
            for (const point &q : pts) {
                PEdge e;
                e.p = q;
                edges.push_back(e);
            }
        } else if (kind == 1) { /* quarter arcs of one circle, then a square notch */
            const int r = 1000 * (1 + (int)(rng() % 20));
            const point at[] = {{-r, 0}, {0, r}, {r, 0}};
            for (point q : at) {
                PEdge e;
                e.p = q;
                e.arc = true;
                e.cw = true;
                edges.push_back(e);
            }
            const point sq[] = {{r, -r}, {-r, -r}};
            for (point q : sq) {
                PEdge e;
                e.p = q;
                edges.push_back(e);
            }
        } else { /* a lens of two arcs or a short polygon */
            const int r = 500 + (int)(rng() % 5000);
            PEdge a, b;
            a.p = {-r, 0};
            b.p = {r, 0};
            a.arc = true;
            a.cw = true;
            b.arc = (rng() & 1) != 0;
            b.cw = (rng() & 1) != 0;
            b.c = {0, b.cw ? 0 : -r / 2};
            edges = {a, b};
            if (rng() % 3 == 0) {
                edges[1].arc = false;
                PEdge c;
                c.p = {0, -r};
                edges.push_back(c);
            }
        }
        if (rng() & 1) { /* the same outline run backwards: a hole */
            std::vector<PEdge> rev;
            const int n = (int)edges.size();
            for (int i = n - 1; i >= 0; i--) {
                PEdge e = edges[(size_t)((i + 1) % n)];
                e.arc = edges[(size_t)i].arc;
                e.c = edges[(size_t)i].c;
                e.cw = !edges[(size_t)i].cw;
                rev.push_back(e);
            }
            edges = rev;
        }
        mat_cont_struc *p = build_poly(edges);
        ASSERT_NE(p, nullptr) << t;
        holes += !MAT_POLY_GET_ISLAND(p);
        /* The first vertex moves by a unit or two: the close joins the last
         * edge to it again. */
        MAT_POLY_EDGE(p, 0)->e.seg.ps.x += 1 + (int)(rng() % 2);
        MAT_POLY_SET_CHECKED(p, 0);
        mat_cont_struc *q = dup_poly(p);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(mat__poly_close_round(p, 0), 0);
        const int island = MAT_POLY_GET_ISLAND(p);
        ASSERT_EQ(mat_poly_close_as(q, 0, island), 0);
        ASSERT_EQ(poly_bytes(p), poly_bytes(q)) << "close, case " << t;
        const int n0 = p->e.poly.nedge;
        ASSERT_EQ(mat__poly_simplify(&p), 0);
        ASSERT_EQ(mat_poly_simplify_as(&q, MAT_POLY_GET_ISLAND(p)), 0);
        ASSERT_EQ(poly_bytes(p), poly_bytes(q)) << "simplify, case " << t;
        merged += p->e.poly.nedge < n0;
        mat__poly_free(p);
        mat__poly_free(q);
    }
    EXPECT_GT(holes, 100);
    EXPECT_GT(merged, 50);
    EXPECT_TRUE(log_recorder::records().empty());
}
