/*
 * Hardening of the mat_trans module against inconsistent records and
 * coordinates at the ends of the int range, and the callees it hands its
 * work to: each case here once misbehaved (wrote outside an array, wrapped
 * a coordinate, returned the wrong status or a NaN).
 */
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "mat/mat_cont.h"
#include "mat/mat_int.h"
#include "mat/mat_query.h"
#include "tov/tov_mem.h"
#include "trans_test_util.h"

namespace {

struct Outline {
    outline o;
    Outline() { memset(&o, 0, sizeof o); }
    ~Outline()
    {
        if (o.s)
            TOV_FREE(o.s);
    }
};

struct DOutline {
    doutline o;
    DOutline() { memset(&o, 0, sizeof o); }
    ~DOutline()
    {
        if (o.s)
            TOV_FREE(o.s);
    }
};

} // namespace

/* A piece count outside the room is refused, never written through. */
TEST(TransReviewOutline, CountOutsideTheRoomIsRefused)
{
    const point pt = {1, 2};
    const dpt dp = {1.0, 2.0};
    struct Case {
        int num, n_alloc;
    };
    const Case cases[] = {{-1, 4}, {-1000000, 4}, {5, 4}, {1000, 4}, {0, -3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.n_alloc));
        Outline o;
        ASSERT_EQ(mat__trans_outline_alloc(&o.o, 4), 0);
        o.o.num = c.num;
        o.o.n_alloc = c.n_alloc;
        int st = 0;
        auto checks = checks_of([&] { st = mat_trans_outline_add(&o.o, &pt, MAT_SHAPE_POINT); });
        EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
        EXPECT_EQ(checks, (std::vector<std::string>{"outline->num >= 0 && outline->num <= outline->n_alloc"}));

        DOutline d;
        d.o.s = (dshape *)TOV_MALLOC(4 * sizeof(dshape));
        d.o.num = c.num;
        d.o.n_alloc = c.n_alloc;
        checks = checks_of([&] { st = mat_trans_doutline_add(&d.o, &dp, MAT_SHAPE_POINT); });
        EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
        EXPECT_EQ(checks, (std::vector<std::string>{"outline->num >= 0 && outline->num <= outline->n_alloc"}));
    }

    /* Pieces claimed without an array are not read. */
    Outline src;
    src.o.num = 3;
    DOutline d;
    int st = 0;
    auto checks = checks_of([&] { st = mat_trans_outline2doutline(&d.o, &src.o); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks, (std::vector<std::string>{"((unsigned int)(outline->s) > 1000)"}));
    EXPECT_EQ(d.o.num, 0);
}

/* The half circles of a ring wider than the coordinate range end at the
 * range's edge, not wrapped round to the far side. */
TEST(TransReviewBreakCircle, HugeRingStaysInRange)
{
    shape ring = make_shape(MAT_SHAPE_ARC);
    ring.s.arc.pc = {-2000000000, 7};
    ring.s.arc.ps = ring.s.arc.pe = {2000000000, 7};
    ring.s.arc.w = MAT_W_MAKE(10, MAT_CAP_ROUND);
    shape h1, h2;
    ASSERT_EQ(mat__trans_break_circle(&ring, &h1, &h2), 0);
    EXPECT_EQ(h1.s.arc.ps.x, -INT_MAX);
    EXPECT_EQ(h1.s.arc.pe.x, 2000000000);
    EXPECT_EQ(h2.s.arc.ps.x, 2000000000);
    EXPECT_EQ(h2.s.arc.pe.x, -INT_MAX);
    EXPECT_EQ(h1.s.arc.ps.y, 7);
    EXPECT_EQ(h1.s.arc.pc.x, -2000000000);

    /* Within range the ends are exact. */
    ring.s.arc.pc = {-2147483000, 0};
    ring.s.arc.ps = ring.s.arc.pe = {-2147483000, 600};
    ASSERT_EQ(mat__trans_break_circle(&ring, &h1, &h2), 0);
    EXPECT_EQ(h1.s.arc.ps.x, -2147483600);
    EXPECT_EQ(h1.s.arc.pe.x, -2147482400);
}

/* A CONT shape's box comes from the contour module, which judges the
 * record array: its status is passed on unchanged. */
TEST(TransReviewLimits, ContourBoxFromTheContourModule)
{
    /* Records that are neither a contour nor a checked polygon. */
    mat_cont_struc recs[4];
    memset(recs, 0, sizeof recs);
    MAT_REC_SET_TYPE(&recs[0], MAT_CONT_TYPE_HDR);
    MAT_REC_SET_TYPE(&recs[1], MAT_CONT_TYPE_SEG);
    shape s = make_shape(MAT_SHAPE_CONT);
    s.s.cont = recs;
    limits got = make_limits(1, 2, 3, 4);
    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_shape_limits(&s, &got); });
    EXPECT_EQ(st, MAT_CONT_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], MAT_CONT_OR_POLY_TEXT("cont"));
    EXPECT_TRUE(limits_eq(got, make_limits(1, 2, 3, 4)));

    /* A polygon that was never closed is refused the same way. */
    MAT_REC_SET_TYPE(&recs[0], MAT_CONT_TYPE_POLY);
    MAT_REC_SET_TYPE(&recs[1], MAT_CONT_TYPE_LIM);
    checks = checks_of([&] { st = mat__trans_shape_limits(&s, &got); });
    EXPECT_EQ(st, MAT_CONT_ERR_ARG);

    /* A new contour holds the empty box. */
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_create(2, &cont), 0);
    s.s.cont = cont;
    ASSERT_EQ(mat__trans_shape_limits(&s, &got), 0);
    EXPECT_TRUE(limits_eq(got, make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX)));
    EXPECT_EQ(mat__cont_free(cont), 0);
}

/* Surface shapes without area become an empty CONT: a new contour of
 * header and limits only, with the empty box. */
TEST(TransReviewShape, ShapesWithoutAreaBecomeEmptyContours)
{
    const trans free30 = [] {
        trans t;
        memset(&t, 0, sizeof t);
        mat__trans_set_angle2(&t, 30.0, 0.1);
        t.off_x = 100;
        return t;
    }();
    const trans quarter = [] {
        trans t;
        memset(&t, 0, sizeof t);
        t.angle = 1;
        return t;
    }();
    struct Case {
        const char *name;
        shape in;
        const trans *tr;
    };
    std::vector<Case> cases;
    for (uint32_t w : {0u, 1u}) {
        shape l = make_shape(MAT_SHAPE_LINE);
        l.s.line.seg = {{0, 0}, {100, 50}};
        l.s.line.w = w;
        cases.push_back({"line", l, &quarter});
        cases.push_back({"line, null transform", l, nullptr});
        shape a = make_shape(MAT_SHAPE_ARC);
        a.s.arc.ps = {100, 0};
        a.s.arc.pe = {0, 100};
        a.s.arc.w = w;
        cases.push_back({"arc", a, &free30});
    }
    shape sq = make_shape(MAT_SHAPE_SQUARE);
    sq.s.square.pc = {5, 5};
    cases.push_back({"square r 0", sq, &free30});
    shape rw = make_shape(MAT_SHAPE_RECT);
    rw.s.rect.pll = {1, 2};
    rw.s.rect.h = 30;
    cases.push_back({"rect w 0", rw, &free30});
    shape rh = make_shape(MAT_SHAPE_RECT);
    rh.s.rect.w = 30;
    cases.push_back({"rect h 0", rh, &free30});

    const int before = live_blocks();
    for (int through3 = 0; through3 < 2; through3++) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (through3 ? " (shape3)" : ""));
            shape s = c.in;
            ASSERT_EQ(through3 ? mat__trans_shape3(&s, c.tr) : mat__trans_shape(&s, c.tr), 0);
            ASSERT_EQ(s.type, MAT_SHAPE_CONT);
            ASSERT_NE(s.s.cont, nullptr);
            int nrec = 0;
            ASSERT_EQ(mat__cont_get_nrec(s.s.cont, &nrec), 0);
            EXPECT_EQ(nrec, 2);
            limits box;
            ASSERT_EQ(mat__trans_shape_limits(&s, &box), 0);
            EXPECT_TRUE(limits_eq(box, make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX)));
            EXPECT_EQ(mat__cont_free(s.s.cont), 0);
        }
    }
    /* Through mat__trans_shape2 as well (SQUARE and RECT go through
     * mat__trans_shape3). */
    shape s = sq;
    ASSERT_EQ(mat__trans_shape2(&s, &free30), 0);
    ASSERT_EQ(s.type, MAT_SHAPE_CONT);
    EXPECT_EQ(mat__cont_free(s.s.cont), 0);
    EXPECT_EQ(live_blocks(), before);

    /* A stroke with width still needs the contour builders: refused, left
     * as it was. */
    shape wide = cases[0].in;
    wide.s.line.w = MAT_W_MAKE(10, MAT_CAP_ROUND);
    const shape kept = wide;
    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_shape(&wide, &quarter); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks.size(), 1u);
    EXPECT_EQ(memcmp(&wide, &kept, sizeof wide), 0);
    EXPECT_EQ(live_blocks(), before);
}

/* Sampling a flat ellipse (height 0) gives finite points on its axis, no
 * NaN. */
TEST(TransReviewBreakArc, FlatEllipseHasNoNaN)
{
    double *p = nullptr;
    int n = 0;
    ASSERT_EQ(mat__trans_break_arc(10.0, 20.0, 100.0, 0.0, 0.0, 360.0, 30.0, &p, &n), 0);
    ASSERT_EQ(n, 26);
    EXPECT_EQ(p[0], 60.0); /* angle 0: the end of the major axis */
    EXPECT_EQ(p[1], 20.0);
    for (int i = 0; i < n; i += 2) {
        EXPECT_TRUE(isfinite(p[i]) && isfinite(p[i + 1])) << i;
        EXPECT_EQ(p[i + 1], 20.0) << i;
        EXPECT_LE(fabs(p[i] - 10.0), 50.0) << i;
    }
    TOV_FREE(p);

    double *q = nullptr;
    ASSERT_EQ(mat__trans_break_arc_stat(0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 30.0, &q, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(q[0], 50.0);
    EXPECT_EQ(q[1], 0.0);
}

/* Whether the tangent point lies in the arc is the kernel's sector query's
 * answer: for a record whose ends lie on one ray from its centre that
 * answer is "outside". */
TEST(TransReviewTangent, SectorTestIsTheKernelQuery)
{
    mat_cont_struc seg, curve;
    memset(&seg, 0, sizeof seg);
    memset(&curve, 0, sizeof curve);
    MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
    MAT_REC_SET_TYPE(&curve, MAT_CONT_TYPE_CURVE);
    seg.e.seg = {{0, 50}, {300, 50}};
    curve.e.curve = make_curve(100, 0, 200, 0, 0, 0, 0);
    point pt;
    bool tangent = true;
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&seg, &curve, &pt, &tangent), 0);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 50);
    int in = -1;
    ASSERT_EQ(mat__query_pt_in_curve(&pt, &curve.e.curve, &in), 0);
    EXPECT_EQ(tangent, in != 0);
    EXPECT_FALSE(tangent);

    /* An ordinary quarter arc touched at its middle. */
    curve.e.curve = make_curve(0, 100, -100, 0, 0, 0, 0);
    seg.e.seg = {{-200, 0}, {0, 200}}; /* x - y = -200 is not tangent */
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&seg, &curve, &pt, &tangent), 0);
    EXPECT_FALSE(tangent);
    curve.e.curve = make_curve(100, 0, 0, 100, 0, 0, 0);
    seg.e.seg = {{-50, 100}, {50, 100}};
    ASSERT_EQ(mat__trans_seg_curve_tangent_point(&seg, &curve, &pt, &tangent), 0);
    EXPECT_TRUE(tangent);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 100);
}

/* A stroked arc whose caps cross far from its centre: the crossings are
 * compared by exact squared distances (they exceed 64 bits here). */
TEST(TransReviewArcOutline, CrossingCapsFarFromTheCentre)
{
    mat_arc a;
    memset(&a, 0, sizeof a);
    a.pc = {-2100000000, 0};
    a.ps = {-400000000, 1000000};
    a.pe = {-400000000, -1000000};
    a.w = MAT_W_MAKE(1600000000, MAT_CAP_ROUND);
    Outline o;
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    ASSERT_EQ(o.o.num, 6);
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(o.o.s[i].type, MAT_SHAPE_CURVE) << i;
    /* Piece 2 ends at the outer crossing, piece 5 at the inner one; the
     * outer lies beyond the ends, the inner short of them. */
    const point outer = o.o.s[1].s.curve.pe, inner = o.o.s[4].s.curve.pe;
    EXPECT_GT(outer.x, a.ps.x);
    EXPECT_LT(inner.x, a.ps.x);
    EXPECT_NEAR(outer.y, 0, 1);
    EXPECT_NEAR(inner.y, 0, 1);
}

/* Without memory for the points the sampler logs the check on its point
 * array and refuses. */
TEST(TransReviewBreakArc, NoMemory)
{
    double *p = nullptr;
    int n = -1;
    int st = 0;
    const int before = live_blocks();
    auto checks = checks_of([&] {
        tov__mem_test_fail_heap(2); /* the allocation and its one retry */
        st = mat__trans_break_arc(0.0, 0.0, 200.0, 200.0, 0.0, 90.0, 30.0, &p, &n);
        tov__mem_test_fail_heap(0);
    });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.back(), "p != ((void *)0)");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(live_blocks(), before);
}
