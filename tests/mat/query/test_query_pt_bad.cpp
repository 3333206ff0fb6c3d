/* Point containment on bad arguments and damaged contours. */
#include <gtest/gtest.h>

#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"

/* A null result pointer is refused with its own check, nothing written. */
TEST(QueryPtBad, NullResultPointer)
{
    log_clear();
    mat_cont_struc *p = fx_rect(0, 0, 10, 10, true);
    point q = {5, 5};
    EXPECT_EQ(mat__query_point_in_cont_poly(p, &q, nullptr), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(in_p) > 1000)"), 1);
    q = {50, 50}; /* outside the box: refused just the same */
    EXPECT_EQ(mat__query_point_in_cont_poly(p, &q, (int *)(uintptr_t)16), 17001);
    EXPECT_EQ(log_internal_count("((unsigned int)(in_p) > 1000)"), 2);
    mat__cont_free(p);
}

/* A polygon whose edge count runs past the contour's used records: the
 * spare records behind them are not read as edges. */
TEST(QueryPtBad, EdgeCountPastUsedRecords)
{
    log_clear();
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true)});
    int nrec = 0;
    ASSERT_EQ(mat__cont_get_nrec(c, &nrec), 0);
    ASSERT_EQ(nrec, 8);
    ASSERT_GT(c->e.hdr.nalloc, 9);
    /* A stale edge in the spare room that the ray of (50, 50) crosses. */
    mat_cont_struc *spare = &c[8];
    memset(spare, 0, sizeof *spare);
    MAT_REC_SET_TYPE(spare, MAT_CONT_TYPE_SEG);
    spare->e.seg.ps = {70, 0};
    spare->e.seg.pe = {70, 100};
    point q = {50, 50};
    int in = -1;
    ASSERT_EQ(mat__query_point_in_cont(c, &q, &in), 0);
    EXPECT_EQ(in, 1);
    c[2].e.poly.nedge = 5;
    in = -1;
    EXPECT_EQ(mat__query_point_in_cont(c, &q, &in), 17001);
    EXPECT_EQ(in, -1);
    EXPECT_EQ(log_internal_count("i + nedge + 2 <= nrec"), 1);
    c[2].e.poly.nedge = -3;
    EXPECT_EQ(mat__query_point_in_cont(c, &q, &in), 17001);
    EXPECT_EQ(log_internal_count("i + nedge + 2 <= nrec"), 2);
    c[2].e.poly.nedge = 4;
    mat__cont_free(c);
}

/* An outline whose piece count exceeds its room, or that has no pieces
 * array, is refused before any piece is read. */
TEST(QueryPtBad, DamagedOutlineCounts)
{
    log_clear();
    const char *text = "outline->num <= 0 || (outline->s != ((void *)0) && outline->num <= outline->n_alloc)";
    shape pieces[1];
    memset(pieces, 0, sizeof pieces);
    pieces[0].type = MAT_SHAPE_CIRCLE;
    pieces[0].s.circle = {{0, 0}, 10};
    outline o;
    memset(&o, 0, sizeof o);
    o.lim = {-10, -10, 10, 10};
    point q = {0, 0};
    int in = -1;
    o.num = 1;
    o.n_alloc = 1;
    o.s = nullptr;
    EXPECT_EQ(mat_query_pt_in_outline(&o, 0, &q, &in), 17001);
    o.s = pieces;
    o.num = 3;
    EXPECT_EQ(mat_query_pt_in_outline(&o, 0, &q, &in), 17001);
    EXPECT_EQ(in, -1);
    EXPECT_EQ(log_internal_count(text), 2);
    o.num = 1;
    ASSERT_EQ(mat_query_pt_in_outline(&o, 0, &q, &in), 0);
    EXPECT_EQ(in, 1);
    o.num = 0; /* no piece: nothing inside */
    ASSERT_EQ(mat_query_pt_in_outline(&o, 0, &q, &in), 0);
    EXPECT_EQ(in, 0);
}

/* A wide arc whose end lies on the ray at the top of its circle, the other
 * end a few squared units nearer the centre (within the consistency
 * tolerance, so the centre is not moved and the radius is the mean): the
 * ray's line reaches the circle only up to the radius' rounding, which
 * grows with the radius.  The crossing is still counted, not refused. */
TEST(QueryPtBad, WideArcEndAtTopOnTheRay)
{
    log_clear();
    const int R = 100000000;
    FxEdge a, b, c;
    a.p = {-1000, 0};
    b.p = {4629741, 99892770}; /* squared radius R*R - 19 */
    b.is_arc = true;
    b.c = {0, 0};
    b.cw = false;
    c.p = {0, R}; /* the top of the circle */
    mat_cont_struc *p = fx_poly({a, b, c}, false);
    p[1].e.lim.limits = {-1000, 0, 4629741, R};
    struct {
        point q;
        int in;
    } cases[] = {
        {{-10, R}, 0},            /* left of the top vertex, outside */
        {{0, R}, 1},              /* the vertex */
        {{-500, R / 2}, 1},       /* well inside */
        {{-999, R / 2}, 0},       /* left of the closing edge */
        {{4629741, 99892770}, 1}, /* the arc's other end */
    };
    for (const auto &t : cases) {
        int in = -1;
        EXPECT_EQ(mat__query_point_in_cont_poly(p, &t.q, &in), 0) << t.q.x << "," << t.q.y;
        EXPECT_EQ(in, t.in) << t.q.x << "," << t.q.y;
    }
    EXPECT_EQ(log_internal_count("delta2 > -1"), 0);
    mat__cont_free(p);
}

/* An end on the ray far off the circle given with it still fails the reach
 * check. */
TEST(QueryPtBad, EndOffTheCircleRefused)
{
    log_clear();
    dcurve d = {{10, 100}, {100, 0}, {0, 0}, 1};
    point ps = {10, 100}, pe = {100, 0};
    mat_seg ray = {{0, 100}, {200000, 100}};
    int count = 0;
    char on = 5;
    EXPECT_EQ(mat_query_ray_cross_dcurve(&d, &ray, 10.0, &ps, &pe, &count, &on), 17001);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(log_internal_count("delta2 > -1"), 1);
}
