/* Intersections on damaged or extreme input: no crash, no invented point. */
#include <gtest/gtest.h>

#include <math.h>

#include "mat/query/mat_int.h"
#include "mat/shape/mat_trans.h"
#include "mat/mat_test_log.h"

namespace {

struct List {
    ip l;
    List()
    {
        memset(&l, 0, sizeof l);
        mat__int_construct(&l, 4);
    }
    ~List() { mat__int_destruct(&l); }
    bool all_finite() const
    {
        for (int i = 0; i < l.num; i++)
            if (!isfinite(l.dpt[i].x) || !isfinite(l.dpt[i].y))
                return false;
        return true;
    }
};

} // namespace

/* Circles with a NaN or infinite centre, or radii whose squares overflow,
 * meet nothing; they used to give NaN points stored as (0, 0). */
TEST(IntBad, NonFiniteCirclesGiveNoPoint)
{
    log_clear();
    List L;
    const double big = 1e300;
    struct {
        dcircle a, b;
    } cases[] = {
        {{{NAN, 0}, 10}, {{5, 0}, 10}},
        {{{5, 0}, 10}, {{0, NAN}, 10}},
        {{{INFINITY, 0}, 10}, {{5, 0}, 10}},
        {{{0, 0}, INFINITY}, {{5, 0}, INFINITY}},
        {{{0, 0}, big}, {{5, 0}, big}},
        {{{0, 0}, big}, {{0, 5}, big}},
    };
    for (const auto &c : cases) {
        for (int order = 0; order < 2; order++) {
            const dcircle *a = order ? &c.b : &c.a, *b = order ? &c.a : &c.b;
            ASSERT_EQ(mat__int_dcircle2dcircle(a, b, &L.l, 0), 0);
            EXPECT_TRUE(L.all_finite());
            EXPECT_EQ(L.l.num, 0) << a->pc.x << " " << a->pc.y << " " << a->r;
        }
    }
    /* An arc on a circle with a NaN centre coordinate of the other circle. */
    dcurve arc = {{15, 0}, {-5, 0}, {5, 0}, 0};
    dcircle nanc = {{NAN, 3}, 10};
    ASSERT_EQ(mat__int_dcurve2dcircle(&arc, &nanc, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 0);
    /* Ordinary circles still cross. */
    dcircle p = {{0, 0}, 10}, q = {{10, 0}, 10};
    ASSERT_EQ(mat__int_dcircle2dcircle(&p, &q, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 2);
    EXPECT_TRUE(log_records().empty());
}

/* Double outlines with damaged counts are refused before a piece is read. */
TEST(IntBad, DamagedDoutlineCounts)
{
    log_clear();
    List L;
    dshape pieces[1];
    memset(pieces, 0, sizeof pieces);
    pieces[0].type = MAT_SHAPE_CIRCLE;
    pieces[0].s.circle = {{0, 0}, 10};
    doutline good, bad;
    memset(&good, 0, sizeof good);
    good.num = good.n_alloc = 1;
    good.s = pieces;
    bad = good;
    bad.s = nullptr;
    EXPECT_EQ(mat_int_doutline2doutline(&L.l, &good, &bad), 16001);
    EXPECT_EQ(log_internal_count(
                  "outline2->num <= 0 || (outline2->s != ((void *)0) && outline2->num <= outline2->n_alloc)"),
              1);
    bad = good;
    bad.num = 4;
    EXPECT_EQ(mat_int_doutline2doutline(&L.l, &bad, &good), 16001);
    EXPECT_EQ(log_internal_count(
                  "outline1->num <= 0 || (outline1->s != ((void *)0) && outline1->num <= outline1->n_alloc)"),
              1);
    EXPECT_EQ(L.l.num, 0);
    /* Sound outlines still meet: two circles on one spot coincide. */
    ASSERT_EQ(mat_int_doutline2doutline(&L.l, &good, &good), 0);
    EXPECT_EQ(L.l.num, 1);
}

/* Double segments with a NaN coordinate meet nothing; they used to round to
 * segments through the origin. */
TEST(IntBad, NanDoubleSegmentsMeetNothing)
{
    log_clear();
    List L;
    dseg cross = {{-10, -10}, {10, 10}};
    const dseg bad[] = {
        {{NAN, NAN}, {NAN, NAN}},
        {{NAN, 0}, {5, 0}},
        {{-5, 0}, {5, NAN}},
    };
    for (const dseg &b : bad) {
        L.l.tangent = 1;
        ASSERT_EQ(mat__int_dseg2dseg(&cross, &b, &L.l, 0), 0);
        EXPECT_EQ(L.l.num, 0);
        EXPECT_EQ(L.l.tangent, 0);
        ASSERT_EQ(mat__int_dseg2dseg(&b, &cross, &L.l, 0), 0);
        EXPECT_EQ(L.l.num, 0);
    }
    dseg flat = {{-5, 0}, {5, 0}};
    ASSERT_EQ(mat__int_dseg2dseg(&cross, &flat, &L.l, 0), 0);
    EXPECT_EQ(L.l.num, 1);
    /* appending keeps what the list held */
    ASSERT_EQ(mat__int_dseg2dseg(&cross, &bad[0], &L.l, 1), 0);
    EXPECT_EQ(L.l.num, 1);
    EXPECT_EQ(mat__int_dseg2dseg(&cross, &bad[0], nullptr, 0), 16001);
    EXPECT_EQ(log_internal_count("((unsigned int)(ip) > 1000)"), 1);
}
