/* Distances between simple shapes: the worked cases, the modes, the
 * checks and their texts, and the module's work records. */
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <thread>

#include "mat/mat_test_log.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_int.h"

namespace {

class DistSimple : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_clear();
        /* the work records of the thread, made on first use: the distance
         * module's and the outlines of the intersections */
        ASSERT_EQ(mat_dist_init(), 0);
        mat_dist_work *w = nullptr;
        ASSERT_EQ(mat_dist_work_get(&w), 0);
        const mat_seg seg = {{0, 0}, {10, 10}};
        const mat_rect rect = {{0, 0}, 10, 10};
        ASSERT_EQ(mat__int_seg2rect(&seg, &rect, &w->ip, 0), 0);
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

/* The nearest points, distance and flags of a pair call. */
struct Res {
    point p1 = {-7, -7}, p2 = {-7, -7};
    int dist = -12345, intersect = -1, inclusion = -9;
};

#define EXPECT_PT(p, X, Y)       \
    do {                         \
        EXPECT_EQ((p).x, (X));   \
        EXPECT_EQ((p).y, (Y));   \
    } while (0)

TEST_F(DistSimple, PointCases)
{
    Res r;
    /* the centre of a square of side 2s: the right side, -s, inside */
    const mat_square sq = {{100, 200}, 50};
    const point centre = {100, 200};
    ASSERT_EQ(mat_dist_pt2square(&sq, &centre, &r.p2, &r.dist, &r.inclusion), 0);
    EXPECT_PT(r.p2, 150, 200);
    EXPECT_EQ(r.dist, -50);
    EXPECT_EQ(r.inclusion, 1);
    /* on a rectangle's boundary: 0, not inside */
    const mat_rect rect = {{0, 0}, 100, 40};
    const point on_top = {30, 40};
    ASSERT_EQ(mat_dist_pt2rect(&rect, &on_top, &r.p2, &r.dist, &r.inclusion), 0);
    EXPECT_PT(r.p2, 30, 40);
    EXPECT_EQ(r.dist, 0);
    EXPECT_EQ(r.inclusion, 0);
    /* the cells around a rectangle */
    struct {
        point p;
        point on;
        int dist, inclusion;
    } cells[] = {
        {{-3, -4}, {0, 0}, 5, 0},     {{50, -7}, {50, 0}, 7, 0},    {{103, 44}, {100, 40}, 5, 0},
        {{-9, 20}, {0, 20}, 9, 0},    {{110, 20}, {100, 20}, 10, 0}, {{50, 45}, {50, 40}, 5, 0},
        {{10, 20}, {0, 20}, -10, 1},  {{95, 10}, {100, 10}, -5, 1},  {{50, 38}, {50, 40}, -2, 1},
        {{20, 20}, {0, 20}, -20, 1}, /* a tie goes to the vertical side */
    };
    for (auto &c : cells) {
        ASSERT_EQ(mat_dist_pt2rect(&rect, &c.p, &r.p2, &r.dist, &r.inclusion), 0);
        EXPECT_PT(r.p2, c.on.x, c.on.y);
        EXPECT_EQ(r.dist, c.dist) << c.p.x << "," << c.p.y;
        EXPECT_EQ(r.inclusion, c.inclusion) << c.p.x << "," << c.p.y;
    }
    /* a point at a circle's centre */
    const mat_circle circle = {{10, 10}, 30};
    const point c10 = {10, 10};
    ASSERT_EQ(mat_dist_pt2circle(&circle, &c10, &r.p2, &r.dist, &r.inclusion), 0);
    EXPECT_PT(r.p2, 40, 10);
    EXPECT_EQ(r.dist, -30);
    EXPECT_EQ(r.inclusion, 1);
}

/* A point equidistant from both ends of an arc and outside its sector: a
 * zero-width arc answers pe, an arc with width ps. */
TEST_F(DistSimple, EquidistantEndsOfArcs)
{
    const mat_curve curve = {{100, 0}, {-100, 0}, {0, 0}, 0}; /* upper half, counter-clockwise */
    const point below = {0, -300};
    Res r;
    ASSERT_EQ(mat_dist_pt2curve(&below, &curve, &r.p2, &r.dist), 0);
    EXPECT_PT(r.p2, -100, 0);
    mat_arc arc = {{100, 0}, {-100, 0}, {0, 0}, 0, MAT_W_MAKE(0, 0)};
    ASSERT_EQ(mat_dist_pt2arc(&arc, &below, &r.p2, &r.dist, &r.inclusion), 0);
    EXPECT_PT(r.p2, 100, 0);
    EXPECT_EQ(r.dist, 316); /* sqrt(100^2 + 300^2) + 0.5, truncated */
    EXPECT_EQ(r.inclusion, 0);
    /* with width: the pen circle around the nearer end */
    arc.w = MAT_W_MAKE(10, 0);
    ASSERT_EQ(mat_dist_pt2arc(&arc, &below, &r.p2, &r.dist, &r.inclusion), 0);
    EXPECT_EQ(r.dist, 306);
    EXPECT_EQ(r.inclusion, 0);
    /* inside the stroke */
    const point inside = {0, 95};
    ASSERT_EQ(mat_dist_pt2arc(&arc, &inside, &r.p2, &r.dist, &r.inclusion), 0);
    EXPECT_PT(r.p2, 0, 90);
    EXPECT_EQ(r.dist, -5);
    EXPECT_EQ(r.inclusion, 1);
}

/* A point on the boundary of a round-capped line: horizontal (dist 0,
 * inside) and diagonal (dist 0, not inside); the touch answers 1 and 0. */
TEST_F(DistSimple, PointOnTheBoundaryOfRoundCappedLines)
{
    const mat_line hline = {{{0, 0}, {100, 0}}, MAT_W_MAKE(10, 0)};
    const point on_h = {50, 10};
    mat_dist res = {};
    res.ps = on_h;
    ASSERT_EQ(mat_dist_pt2hline(&hline, &on_h, DIST_MODE_FULL, &res), 0);
    EXPECT_PT(res.pe, 50, 10);
    EXPECT_EQ(res.dist, 0);
    EXPECT_EQ(res.inclusion, 1);
    ASSERT_EQ(mat_dist_pt2hline(&hline, &on_h, DIST_MODE_INT_ONLY, &res), 0);
    EXPECT_EQ(res.intersect, 1);

    /* axis (0,0)-(300,400), length 500; the point 10 from (150, 200)
     * square to it: (150 - 8, 200 + 6) */
    const mat_line dline = {{{0, 0}, {300, 400}}, MAT_W_MAKE(10, 0)};
    const point on_d = {142, 206};
    res = mat_dist{};
    ASSERT_EQ(mat_dist_pt2dline(&dline, &on_d, DIST_MODE_FULL, &res), 0);
    EXPECT_EQ(res.dist, 0);
    EXPECT_EQ(res.inclusion, 0);
    ASSERT_EQ(mat_dist_pt2dline(&dline, &on_d, DIST_MODE_INT_ONLY, &res), 0);
    EXPECT_EQ(res.intersect, 0);

    /* beyond the end of a vertical line: the cap circle */
    const mat_line vline = {{{0, 100}, {0, 0}}, MAT_W_MAKE(10, 0)};
    const point above = {0, 130};
    res = mat_dist{};
    ASSERT_EQ(mat_dist_pt2vline(&vline, &above, DIST_MODE_FULL, &res), 0);
    EXPECT_PT(res.pe, 0, 110);
    EXPECT_EQ(res.dist, 20);
    EXPECT_EQ(res.inclusion, 0);
    const point beside = {-4, 50};
    ASSERT_EQ(mat_dist_pt2vline(&vline, &beside, DIST_MODE_FULL, &res), 0);
    EXPECT_PT(res.pe, -10, 50);
    EXPECT_EQ(res.dist, -6);
    EXPECT_EQ(res.inclusion, 1);
}

TEST_F(DistSimple, CrossingSegmentsInEveryMode)
{
    const mat_seg a = {{0, 0}, {100, 100}}, b = {{0, 100}, {100, 0}};
    Res r;
    ASSERT_EQ(mat_dist_seg2seg(&a, &b, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect), 0);
    EXPECT_EQ(r.dist, 0);
    EXPECT_EQ(r.intersect, 1);
    EXPECT_PT(r.p1, 50, 50);
    EXPECT_PT(r.p2, 50, 50);
    /* without the crossing test: the least end-to-segment distance */
    Res n;
    ASSERT_EQ(mat_dist_seg2seg(&a, &b, DIST_MODE_NON_INT, &n.p1, &n.p2, &n.dist, &n.intersect), 0);
    EXPECT_EQ(n.intersect, 0);
    EXPECT_EQ(n.dist, 71);
    EXPECT_PT(n.p1, 0, 0);
    EXPECT_PT(n.p2, 50, 50);
    Res t;
    ASSERT_EQ(mat_dist_seg2seg(&a, &b, DIST_MODE_INT_ONLY, &t.p1, &t.p2, &t.dist, &t.intersect), 0);
    EXPECT_EQ(t.intersect, 1);
    EXPECT_EQ(t.dist, -12345) << "only the touch is answered";
}

TEST_F(DistSimple, CircleCases)
{
    Res r;
    /* concentric circles of radii 10 and 30 */
    const mat_circle c10 = {{500, -200}, 10}, c30 = {{500, -200}, 30};
    ASSERT_EQ(mat_dist_circle2circle(&c10, &c30, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, -20);
    EXPECT_EQ(r.inclusion, 1);
    EXPECT_EQ(r.intersect, 0);
    EXPECT_PT(r.p1, 510, -200);
    EXPECT_PT(r.p2, 530, -200);
    ASSERT_EQ(mat_dist_circle2circle(&c30, &c10, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, -20);
    EXPECT_EQ(r.inclusion, -1);
    /* touching from outside: the crossing test answers, NON_INT does not
     * set intersect */
    const mat_circle a = {{0, 0}, 50}, b = {{100, 0}, 50};
    ASSERT_EQ(mat_dist_circle2circle(&a, &b, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 0);
    EXPECT_EQ(r.dist, 0);
    EXPECT_EQ(r.intersect, 1);
    EXPECT_PT(r.p1, 50, 0);
    ASSERT_EQ(mat_dist_circle2circle(&a, &b, DIST_MODE_NON_INT, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, 0);
    EXPECT_EQ(r.intersect, 0);
    /* apart */
    const mat_circle far = {{300, 0}, 50};
    ASSERT_EQ(mat_dist_circle2circle(&a, &far, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, 200);
    EXPECT_PT(r.p1, 50, 0);
    EXPECT_PT(r.p2, 250, 0);
    /* a segment inside a circle: minus the smaller gap of its ends */
    const mat_seg in = {{-20, 0}, {10, 0}};
    ASSERT_EQ(mat_dist_seg2circle(&in, &a, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 0);
    EXPECT_EQ(r.dist, -30);
    EXPECT_EQ(r.inclusion, 1);
    EXPECT_PT(r.p1, -20, 0);
    EXPECT_PT(r.p2, -50, 0);
}

TEST_F(DistSimple, RectangleCases)
{
    Res r;
    /* a rectangle inside a larger one, by which is the larger in both
     * sizes */
    const mat_rect big = {{0, 0}, 1000, 500}, small = {{600, 100}, 100, 50};
    ASSERT_EQ(mat_dist_rect2rect(&big, &small, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.inclusion, -1);
    EXPECT_EQ(r.dist, -100);
    EXPECT_EQ(r.intersect, 0);
    ASSERT_EQ(mat_dist_rect2rect(&small, &big, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.inclusion, 1);
    EXPECT_EQ(r.dist, -100);
    /* apart in x and in y */
    const mat_rect right = {{1100, 200}, 50, 50}, above = {{10, 600}, 50, 50};
    ASSERT_EQ(mat_dist_rect2rect(&big, &right, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, 100);
    EXPECT_EQ(r.p1.x, 1000);
    EXPECT_EQ(r.p2.x, 1100);
    ASSERT_EQ(mat_dist_rect2rect(&big, &above, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, 100);
    /* a segment inside, and crossing */
    const mat_seg in = {{100, 100}, {200, 50}}, across = {{-10, 250}, {1010, 250}};
    ASSERT_EQ(mat_dist_seg2rect(&in, &big, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 0);
    EXPECT_EQ(r.dist, -50);
    EXPECT_EQ(r.inclusion, 1);
    EXPECT_PT(r.p1, 200, 50);
    EXPECT_PT(r.p2, 200, 0);
    ASSERT_EQ(mat_dist_seg2rect(&in, &big, DIST_MODE_INT_ONLY, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 0);
    EXPECT_EQ(r.intersect, 1);
    ASSERT_EQ(mat_dist_seg2rect(&across, &big, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, 0);
    EXPECT_EQ(r.intersect, 1);
    /* the rectangle's corner on the segment without the crossing test */
    const mat_seg through = {{-100, 100}, {100, -100}};
    ASSERT_EQ(mat_dist_seg2rect(&through, &big, DIST_MODE_NON_INT, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.dist, 0);
    EXPECT_PT(r.p1, 0, 0);
    /* a rectangle inside a circle, a circle inside a rectangle */
    const mat_circle circle = {{500, 250}, 100};
    ASSERT_EQ(mat_dist_rect2circle(&big, &circle, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.inclusion, -1);
    EXPECT_EQ(r.dist, -150);
    const mat_rect tiny = {{490, 240}, 20, 20};
    ASSERT_EQ(mat_dist_rect2circle(&tiny, &circle, DIST_MODE_FULL, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion),
              0);
    EXPECT_EQ(r.inclusion, 1);
    EXPECT_EQ(r.dist, -86); /* 100 - |(10, 10)| rounded */
}

/* Where the ends alone do not tell: a segment inside a stroked arc comes
 * nearest to the inner arc between its ends; a rectangle's corner faces
 * an arc between the arc's ends. */
TEST_F(DistSimple, NearestBetweenTheEnds)
{
    Res r;
    const mat_seg seg = {{-1300, 515}, {-1300, -771}};
    const mat_arc arc = {{-850, 1025}, {-434, -1270}, {-153, -34}, 0, MAT_W_MAKE(259, 0)};
    ASSERT_EQ(mat_dist_seg2arc(&seg, &arc, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 0);
    /* the inner arc has radius |ps - pc| - 259 = 1008.8; the segment's
     * point level with the centre lies 1147 from it */
    EXPECT_NEAR(r.dist, -138.2, 1.0);
    EXPECT_EQ(r.inclusion, 1);
    EXPECT_EQ(r.intersect, 0);
    EXPECT_EQ(r.p1.x, -1300);
    EXPECT_NEAR(r.p1.y, -34, 2);

    const mat_rect rect = {{-635, -741}, 1972, 547};
    const mat_curve curve = {{2145, -711}, {1196, 73}, {1203, -885}, 0};
    ASSERT_EQ(mat_dist_rect2curve(&rect, &curve, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 0);
    /* the corner (1337, -194) lies 703.9 from the centre, the arc 957.9 */
    EXPECT_NEAR(r.dist, 254, 1.0);
    EXPECT_EQ(r.inclusion, 0);
    EXPECT_PT(r.p1, 1337, -194);
}

TEST_F(DistSimple, InfiniteLines)
{
    Res r;
    char v1 = 9, v2 = 9;
    /* beside a diagonal segment beyond its end: virt 1; beyond the end of
     * an axis-parallel one: 0 (the foot keeps one coordinate in range) */
    const mat_seg diag = {{0, 0}, {100, 100}}, horiz = {{0, 0}, {100, 0}};
    const point p = {300, 100};
    ASSERT_EQ(mat_dist_pt2line_virt(&p, &diag, &r.p2, &r.dist, &v1), 0);
    EXPECT_PT(r.p2, 200, 200);
    EXPECT_EQ(r.dist, 141);
    EXPECT_EQ(v1, 1);
    ASSERT_EQ(mat_dist_pt2line_virt(&p, &horiz, &r.p2, &r.dist, &v1), 0);
    EXPECT_PT(r.p2, 300, 0);
    EXPECT_EQ(v1, 0);
    /* crossing lines; parallel ones */
    const mat_seg a = {{0, 0}, {10, 0}}, b = {{20, -5}, {20, 5}}, c = {{0, 50}, {10, 50}};
    ASSERT_EQ(mat_dist_seg2seg_virt(&a, &b, &r.p1, &r.p2, &r.dist, &v1, &v2), 0);
    EXPECT_PT(r.p1, 20, 0);
    EXPECT_EQ(r.dist, 0);
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(v2, 0);
    ASSERT_EQ(mat_dist_seg2seg_virt(&a, &c, &r.p1, &r.p2, &r.dist, &v1, &v2), 0);
    EXPECT_PT(r.p1, 0, 0);
    EXPECT_PT(r.p2, 0, 50);
    EXPECT_EQ(r.dist, 50);
    EXPECT_EQ(v1, 0);
}

TEST_F(DistSimple, TouchTests)
{
    int touch = -1;
    const mat_circle c1 = {{0, 0}, 10}, c2 = {{30, 0}, 20}, c3 = {{31, 0}, 20};
    mat_dist_circle2circle_touch(&c1, &c2, &touch);
    EXPECT_EQ(touch, 1);
    mat_dist_circle2circle_touch(&c1, &c3, &touch);
    EXPECT_EQ(touch, 0);
    const mat_square s1 = {{0, 0}, 10}, s2 = {{20, 20}, 10}, s3 = {{21, 0}, 10};
    mat_dist_square2square_touch(&s1, &s2, &touch);
    EXPECT_EQ(touch, 1);
    mat_dist_square2square_touch(&s1, &s3, &touch);
    EXPECT_EQ(touch, 0);
    const mat_rect r1 = {{0, 0}, 100, 40}, r2 = {{100, 40}, 10, 10}, r3 = {{101, 0}, 10, 10};
    mat_dist_rect2rect_touch(&r1, &r2, &touch);
    EXPECT_EQ(touch, 1);
    mat_dist_rect2rect_touch(&r1, &r3, &touch);
    EXPECT_EQ(touch, 0);
    /* a circle by a rectangle's corner: decided by the boundaries */
    const mat_circle near_corner = {{107, 47}, 10}, off_corner = {{108, 48}, 10};
    ASSERT_EQ(mat_dist_circle2rect_touch(&near_corner, &r1, &touch), 0);
    EXPECT_EQ(touch, 1);
    ASSERT_EQ(mat_dist_circle2rect_touch(&off_corner, &r1, &touch), 0);
    EXPECT_EQ(touch, 0);
    const mat_square sq = {{0, 0}, 50};
    const mat_circle by_sq = {{56, 56}, 10}, off_sq = {{58, 58}, 10};
    ASSERT_EQ(mat_dist_circle2square_touch(&by_sq, &sq, &touch), 0);
    EXPECT_EQ(touch, 1);
    ASSERT_EQ(mat_dist_circle2square_touch(&off_sq, &sq, &touch), 0);
    EXPECT_EQ(touch, 0);
    const mat_rect bad = {{0, 0}, -1, 3};
    EXPECT_EQ(mat_dist_circle2rect_touch(&c1, &bad, &touch), 15003);
}

TEST_F(DistSimple, ChecksAndTheirTexts)
{
    Res r;
    const mat_seg seg = {{0, 0}, {10, 0}};
    const mat_rect neg = {{0, 0}, -1, 1};
    EXPECT_EQ(mat_dist_seg2rect(&seg, &neg, 0, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 15003);
    EXPECT_EQ(log_internal_count("rect->w >= 0 && rect->h >= 0"), 1);
    EXPECT_EQ(mat_dist_seg2seg(&seg, &seg, 0, &r.p1, nullptr, &r.dist, &r.intersect), 15001);
    EXPECT_EQ(log_internal_count("((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000) && ((unsigned "
                                 "int)(p_on_seg1) > 1000) && ((unsigned int)(p_on_seg2) > 1000) && ((unsigned "
                                 "int)(dist) > 1000) && ((unsigned int)(intersect) > 1000)"),
              1);
    const mat_circle nc = {{0, 0}, -3};
    EXPECT_EQ(mat_dist_circle2circle(&nc, &nc, 0, &r.p1, &r.p2, &r.dist, &r.intersect, &r.inclusion), 15003);
    EXPECT_EQ(log_internal_count("circle1->r >= 0 && circle2->r >= 0"), 1);
    const mat_square nsq = {{0, 0}, -1};
    EXPECT_EQ(mat_dist_pt2square(&nsq, &seg.ps, &r.p1, &r.dist, &r.inclusion), 15003);
    EXPECT_EQ(mat_dist_pt2square(nullptr, &seg.ps, &r.p1, &r.dist, &r.inclusion), 15001);
    EXPECT_EQ(log_internal_count("((unsigned int)(square) > 1000)"), 1);
    const mat_line diag = {{{0, 0}, {10, 10}}, MAT_W_MAKE(3, 0)};
    mat_dist res = {};
    EXPECT_EQ(mat_dist_pt2vline(&diag, &seg.ps, 0, &res), 15003);
    EXPECT_EQ(log_internal_count("vline->seg.ps.x == vline->seg.pe.x"), 1);
    EXPECT_EQ(mat_dist_pt2hline(&diag, &seg.ps, 0, &res), 15003);
    const mat_line flat = {{{0, 0}, {10, 0}}, MAT_W_MAKE(3, 0)};
    EXPECT_EQ(mat_dist_pt2dline(&flat, &seg.ps, 0, &res), 15003);
    char v = 0;
    EXPECT_EQ(mat_dist_seg2seg_virt(&seg, &seg, &r.p1, &r.p2, &r.dist, &v, nullptr), 15001);
    EXPECT_EQ(mat_dist_init_annulus(nullptr), 15001);
}

TEST_F(DistSimple, AnnulusTemplate)
{
    mat_dist_work *w = nullptr;
    ASSERT_EQ(mat_dist_work_get(&w), 0);
    const mat_cont_struc *c = w->annulus;
    EXPECT_EQ(MAT_REC_TYPE(&c[0]), MAT_CONT_TYPE_HDR);
    EXPECT_EQ(c[0].e.hdr.nrec, 8);
    EXPECT_EQ(c[0].e.hdr.h_ind_id, -1);
    EXPECT_TRUE(MAT_HDR_GET_INH(&c[0]));
    const int kinds[8] = {MAT_CONT_TYPE_HDR, MAT_CONT_TYPE_LIM, MAT_CONT_TYPE_POLY, MAT_CONT_TYPE_LIM,
                          MAT_CONT_TYPE_CURVE, MAT_CONT_TYPE_POLY, MAT_CONT_TYPE_LIM, MAT_CONT_TYPE_CURVE};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(MAT_REC_TYPE(&c[i]), kinds[i]) << i;
    EXPECT_EQ(c[2].e.poly.nedge, 1);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(&c[2]));
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(&c[2]));
    EXPECT_EQ(c[5].e.poly.nedge, 1);
    EXPECT_FALSE(MAT_POLY_GET_ISLAND(&c[5]));
    EXPECT_TRUE(MAT_POLY_GET_CHECKED(&c[5]));
    EXPECT_EQ(c[4].e.curve.ps.x, c[4].e.curve.pe.x) << "a full circle";
    /* the work records are made once per thread */
    mat_dist_work *again = nullptr;
    ASSERT_EQ(mat_dist_work_get(&again), 0);
    EXPECT_EQ(again, w);
    EXPECT_EQ(w->ip.num_alloc, 4);
    EXPECT_EQ(w->outline1.n_alloc, 6);
    EXPECT_EQ(w->outline2.n_alloc, 6);
}

/* Distance calls from several threads each use their own work records, and
 * a thread's records go with it. */
TEST_F(DistSimple, ThreadsMeasureWithTheirOwnWorkRecords)
{
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, &bad] {
            for (int k = 0; k < 2000; k++) {
                const mat_seg a = {{0, 0}, {100 + t, 100}}, b = {{0, 100}, {100, k % 50}};
                point p1, p2;
                int dist = 0, intersect = 0;
                if (mat_dist_seg2seg(&a, &b, DIST_MODE_FULL, &p1, &p2, &dist, &intersect) != 0 || !intersect ||
                    dist != 0)
                    bad[t]++;
            }
        });
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(bad[t], 0);
}

} // namespace
