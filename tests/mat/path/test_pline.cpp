/* Polyline records: appending edges, the joints they make, closing one
 * pline and closing sets. */
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <random>
#include <string>

#include "mat/path/mat_pline.h"
#include "mat/path/mat_pline_int.h"
#include "mat/path/pline_test_util.h"
#include "support/case_count.h"
#include "support/log_recorder.h"

namespace {

class Pline : public ::testing::Test {
  protected:
    int base = 0;
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        mat_pline_set_join_tolerance(1);
        base = live_blocks();
    }
};

/* ---- appending: the short-edge, full-circle, turn and gap cases ---- */

struct AppendCase {
    const char *name;
    bool after_others;   /* appended after the edge (0,0)-(1000,0) */
    mat_cont_struc edge; /* the edge appended */
    int num;             /* edges afterwards */
};

TEST_F(Pline, AppendEdgeCaseTable)
{
    const point c0 = {0, 0};
    const AppendCase cases[] = {
        {"seg 9x9 first", false, pt_seg(0, 0, 9, 9), 0},
        {"seg 9x9 after", true, pt_seg(1000, 0, 1009, 9), 1},
        {"seg 10 first", false, pt_seg(0, 0, 10, 0), 1},
        {"seg 10 after", true, pt_seg(1000, 0, 1010, 0), 1},
        {"seg 11 first", false, pt_seg(0, 0, 11, 0), 1},
        {"seg 11 after", true, pt_seg(1000, 0, 1011, 0), 2},
        {"full circle first", false, pt_arc({1000, 0}, {1000, 0}, c0, false), 1},
        {"arc of 9 after", true, pt_arc({1000, 0}, {1009, 5}, {500, 0}, false), 1},
    };
    for (const AppendCase &c : cases) {
        pline pl;
        ASSERT_EQ(mat__pline_init(&pl), 0);
        if (c.after_others) {
            mat_cont_struc first = pt_seg(0, 0, 1000, 0);
            ASSERT_EQ(mat__pline_add_edge(&pl, &first, 7), 0);
        }
        EXPECT_EQ(mat__pline_add_edge(&pl, &c.edge, 9), 0) << c.name;
        EXPECT_EQ(pl.num, c.num) << c.name;
        EXPECT_EQ(pl.id_num, pl.num) << c.name;
        if (pl.num > 0) {
            EXPECT_EQ(pl.ids[pl.num - 1], c.num == (c.after_others ? 2 : 1) ? 9 : 7) << c.name;
            EXPECT_EQ(pl.ids[pl.num], -1) << c.name; /* slots beyond num */
        }
        EXPECT_TRUE(pt_continuous(pl)) << c.name;
        EXPECT_EQ(mat_pline_free(&pl), 0);
    }
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(Pline, SecondFullCircleIgnored)
{
    pline pl;
    mat__pline_init(&pl);
    mat_cont_struc c = pt_arc({1000, 0}, {1000, 0}, {0, 0}, true);
    ASSERT_EQ(mat__pline_add_edge(&pl, &c, 1), 0);
    int added = -1;
    ASSERT_EQ(mat_pline_try_append(&pl, &c, 2, &added), 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(pl.num, 1);
    mat_pline_free(&pl);
}

TEST_F(Pline, EndFirstEdgesAreTurned)
{
    pline pl;
    mat__pline_init(&pl);
    mat_cont_struc s1 = pt_seg(0, 0, 1000, 0), s2 = pt_seg(1000, 1000, 1000, 0);
    ASSERT_EQ(mat__pline_add_edge(&pl, &s1, 0), 0);
    ASSERT_EQ(mat__pline_add_edge(&pl, &s2, 1), 0);
    ASSERT_EQ(pl.num, 2);
    EXPECT_TRUE(pt_eq(pl.edge[1].e.seg.ps, {1000, 0}));
    EXPECT_TRUE(pt_eq(pl.edge[1].e.seg.pe, {1000, 1000}));
    /* an arc given from its far end: ends exchanged, sense flipped */
    mat_cont_struc a = pt_arc({3000, 1000}, {1000, 1000}, {2000, 1000}, true);
    int added = 0;
    ASSERT_EQ(mat_pline_try_append(&pl, &a, 2, &added), 0);
    EXPECT_EQ(added, 1);
    ASSERT_EQ(pl.num, 3);
    EXPECT_EQ(MAT_REC_TYPE(&pl.edge[2]), MAT_CONT_TYPE_CURVE);
    EXPECT_TRUE(pt_eq(pl.edge[2].e.curve.ps, {1000, 1000}));
    EXPECT_TRUE(pt_eq(pl.edge[2].e.curve.pe, {3000, 1000}));
    EXPECT_EQ(MAT_CURVE_GET_CW(pl.edge[2].e.curve.flags), 0);
    EXPECT_TRUE(pt_continuous(pl));
    mat_pline_free(&pl);
}

TEST_F(Pline, SmallGapMeetsAtIntegerMidpoint)
{
    struct {
        point end, start, mid;
    } cases[] = {
        {{1000, 0}, {1006, 0}, {1003, 0}},
        {{-1000, -1}, {-1005, -4}, {-1002, -2}}, /* halves toward zero */
        {{7, 3}, {12, 10}, {9, 6}},
    };
    for (auto &c : cases) {
        pline pl;
        mat__pline_init(&pl);
        mat_cont_struc s1 = pt_seg(c.end.x - 5000, c.end.y, c.end.x, c.end.y);
        mat_cont_struc s2 = pt_seg(c.start.x, c.start.y, c.start.x, c.start.y + 7000);
        ASSERT_EQ(mat__pline_add_edge(&pl, &s1, 0), 0);
        ASSERT_EQ(mat__pline_add_edge(&pl, &s2, 1), 0);
        ASSERT_EQ(pl.num, 2);
        EXPECT_TRUE(pt_eq(pl.edge[0].e.seg.pe, c.mid)) << pl.edge[0].e.seg.pe.x << "," << pl.edge[0].e.seg.pe.y;
        EXPECT_TRUE(pt_eq(pl.edge[1].e.seg.ps, c.mid));
        mat_pline_free(&pl);
    }
}

TEST_F(Pline, GrowthKeepsEdgesAndIds)
{
    pline pl;
    mat__pline_init(&pl);
    const int n = 2500;
    for (int i = 0; i < n; i++) {
        mat_cont_struc e = pt_seg(i * 100, (i % 2) * 50, (i + 1) * 100, ((i + 1) % 2) * 50);
        ASSERT_EQ(mat__pline_add_edge(&pl, &e, 1000 + i), 0);
    }
    ASSERT_EQ(pl.num, n);
    EXPECT_LT(pl.num, pl.n_alloc);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(pl.ids[i], 1000 + i);
    for (int i = n; i < pl.id_alloc; i++)
        ASSERT_EQ(pl.ids[i], -1);
    EXPECT_TRUE(pt_continuous(pl));
    plines set;
    mat_pline_set_init(&set);
    ASSERT_EQ(mat_pline_set_add(&pl, &set), 0);
    ASSERT_EQ(mat__pline_free_set(&set), 0);
    EXPECT_EQ(set.num, 0);
    EXPECT_EQ(set.pline, nullptr);
    EXPECT_EQ(live_blocks(), base);
}

/* ---- closing one pline ---- */

static pline open_triangle(int gap)
{
    return pt_path({{0, 0}, {10000, 0}, {10000, 10000}, {gap, 0}});
}

TEST_F(Pline, CloseOneModesAndGaps)
{
    int ok = -1;
    pline a = open_triangle(39);
    ASSERT_EQ(mat_pline_close_one(&a, 40, 0, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(a.closed, 1);
    EXPECT_TRUE(pt_eq(a.edge[a.num - 1].e.seg.pe, a.edge[0].e.seg.ps));

    pline b = open_triangle(40);
    ASSERT_EQ(mat_pline_close_one(&b, 40, 0, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(b.closed, 0);
    EXPECT_EQ(b.num, 3);

    ASSERT_EQ(mat_pline_close_one(&b, 40, 1, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(b.closed, 1);
    ASSERT_EQ(b.num, 4);
    EXPECT_EQ(b.ids[3], -1);
    EXPECT_EQ(b.id_num, 4);
    EXPECT_TRUE(pt_eq(b.edge[3].e.seg.pe, {0, 0}));

    pline one = pt_path({{0, 0}, {100, 0}});
    ASSERT_EQ(mat_pline_close_one(&one, 1000, 0, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(one.closed, 0);

    pline empty;
    mat__pline_init(&empty);
    ASSERT_EQ(mat_pline_close_one(&empty, 1000, 1, &ok), 0);
    EXPECT_EQ(ok, 0);
    mat_pline_free(&a);
    mat_pline_free(&b);
    mat_pline_free(&one);
}

TEST_F(Pline, CloseOneArcs)
{
    int ok = -1;
    const double r = 10000.0;
    const double a300 = 300.0 * M_PI / 180.0, a200 = 200.0 * M_PI / 180.0;
    pline arc;
    mat__pline_init(&arc);
    mat_cont_struc c300 =
        pt_arc({10000, 0}, {mat_round(r * cos(a300)), mat_round(r * sin(a300))}, {0, 0}, false);
    ASSERT_EQ(mat__pline_add_edge(&arc, &c300, 0), 0);
    ASSERT_EQ(mat_pline_close_one(&arc, 20000, 0, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(arc.closed, 1);
    EXPECT_TRUE(pt_eq(arc.edge[0].e.curve.pe, arc.edge[0].e.curve.ps));

    pline arc2;
    mat__pline_init(&arc2);
    mat_cont_struc c200 =
        pt_arc({10000, 0}, {mat_round(r * cos(a200)), mat_round(r * sin(a200))}, {0, 0}, false);
    ASSERT_EQ(mat__pline_add_edge(&arc2, &c200, 0), 0);
    ASSERT_EQ(mat_pline_close_one(&arc2, 30000, 0, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(arc2.closed, 0);

    /* out and back along one circle: left alone */
    pline back;
    mat__pline_init(&back);
    mat_cont_struc out = pt_arc({10000, 0}, {0, 10000}, {0, 0}, false);
    mat_cont_struc ret = pt_arc({0, 10000}, {10000, 0}, {0, 0}, true);
    ASSERT_EQ(mat__pline_add_edge(&back, &out, 0), 0);
    ASSERT_EQ(mat__pline_add_edge(&back, &ret, 1), 0);
    ASSERT_EQ(back.num, 2);
    ASSERT_EQ(mat_pline_close_one(&back, 40, 0, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(back.closed, 0);
    mat_pline_free(&arc);
    mat_pline_free(&arc2);
    mat_pline_free(&back);
    EXPECT_EQ(live_blocks(), base);
}

/* ---- closing sets ---- */

static plines triangle_set(const std::vector<int> &gaps)
{
    plines set;
    mat_pline_set_init(&set);
    for (int g : gaps) {
        pline pl = open_triangle(g);
        mat_pline_set_add(&pl, &set);
    }
    return set;
}

TEST_F(Pline, CloseSetTolerances)
{
    plines set = triangle_set({39, 40, 5000});
    ASSERT_EQ(mat__pline_close_set(&set, 0, 0), 0); /* 0 acts as 40 */
    EXPECT_EQ(set.pline[0].closed, 1);
    EXPECT_EQ(set.pline[1].closed, 0);
    EXPECT_EQ(set.pline[2].closed, 0);
    ASSERT_EQ(mat__pline_close_set(&set, 1, 0), 0); /* close_all */
    EXPECT_EQ(set.pline[1].closed, 1);
    EXPECT_EQ(set.pline[2].closed, 1);
    EXPECT_EQ(set.pline[2].num, 3);
    mat__pline_free_set(&set);

    for (int bad : {0x40000000, -1}) {
        plines s2 = triangle_set({39});
        log_recorder::clear();
        EXPECT_EQ(mat__pline_close_set(&s2, 0, bad), MAT_PLINE_ERR_CHECK);
        EXPECT_EQ(log_recorder::count_check("tolerance>= 0 && tolerance <= 0x7fffffff/2"), 1);
        EXPECT_EQ(log_recorder::checks().size(), 1u);
        EXPECT_EQ(s2.pline[0].closed, 0);
        EXPECT_EQ(s2.pline[0].edge[2].e.seg.pe.x, 39);
        mat__pline_free_set(&s2);
    }
    plines s3 = triangle_set({39});
    EXPECT_EQ(mat__pline_close_set(&s3, 0, 0x3fffffff), 0);
    EXPECT_EQ(s3.pline[0].closed, 1);
    mat__pline_free_set(&s3);
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(Pline, CloseSetByMode)
{
    plines set = triangle_set({39, 5000});
    ASSERT_EQ(mat__pline_close_set_by_mode(&set, 0, 0), 0);
    EXPECT_EQ(set.pline[0].closed, 1);
    EXPECT_EQ(set.pline[1].closed, 0);
    ASSERT_EQ(mat__pline_close_set_by_mode(&set, 1, 40), 0);
    EXPECT_EQ(set.pline[1].closed, 1);
    EXPECT_EQ(set.pline[1].num, 4);
    EXPECT_EQ(set.pline[0].num, 3);
    mat__pline_free_set(&set);

    /* mode 1 with tolerance 0 marks every open pline closed; a closing
     * segment shorter than 10 both ways is not stored */
    plines s0 = triangle_set({5, 5000});
    ASSERT_EQ(mat__pline_close_set_by_mode(&s0, 1, 0), 0);
    EXPECT_EQ(s0.pline[0].closed, 1);
    EXPECT_EQ(s0.pline[0].num, 3);
    EXPECT_EQ(s0.pline[1].num, 4);
    log_recorder::clear();
    EXPECT_EQ(mat__pline_close_set_by_mode(&s0, 2, 40), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_recorder::count_check("close_mode != close_mode"), 1);
    mat__pline_free_set(&s0);
    EXPECT_EQ(live_blocks(), base);
}

/* ---- joints of two segments against the exact crossing ---- */

typedef __int128 i128;

struct ExactCross {
    bool ok;        /* the lines cross in one point */
    long double x, y;
    long double s_prv;  /* signed distance of the crossing beyond prv's end */
    long double s_next; /* signed distance of the crossing before next's start */
};

static ExactCross exact_cross(const mat_seg &a, const mat_seg &b)
{
    ExactCross r{};
    const i128 ax = (i128)a.pe.x - a.ps.x, ay = (i128)a.pe.y - a.ps.y;
    const i128 bx = (i128)b.pe.x - b.ps.x, by = (i128)b.pe.y - b.ps.y;
    const i128 den = ax * by - ay * bx;
    if (den == 0)
        return r;
    const i128 wx = (i128)b.ps.x - a.ps.x, wy = (i128)b.ps.y - a.ps.y;
    const i128 num = wx * by - wy * bx; /* t = num / den along a */
    const i128 numb = wx * ay - wy * ax; /* u = numb / den along b */
    const long double t = (long double)num / (long double)den, u = (long double)numb / (long double)den;
    const long double la = sqrtl((long double)(ax * ax + ay * ay)), lb = sqrtl((long double)(bx * bx + by * by));
    r.ok = true;
    r.x = a.ps.x + t * (long double)ax;
    r.y = a.ps.y + t * (long double)ay;
    r.s_prv = (t - 1) * la;
    r.s_next = -u * lb;
    return r;
}

TEST_F(Pline, StraightJointsMatchTheExactCrossing)
{
    std::mt19937 rng(60101);
    const int n = test_case_count(10000, 2000);
    int crossings = 0, mids = 0;
    for (int tol : {1, 1000}) {
        mat_pline_set_join_tolerance(tol);
        const long double limit = 2.0L * tol;
        for (int k = 0; k < n;) {
            std::uniform_real_distribution<double> ang(0, 2 * M_PI), len(5000, 200000), over(-2000, 2000);
            std::uniform_int_distribution<int> pos(-1000000, 1000000);
            const double xa = pos(rng), ya = pos(rng);
            const double aa = ang(rng);
            /* lines at least 30 degrees apart, so that the rounded ends of
             * the prolongations move the limit by less than the margin */
            double ab = aa + (ang(rng) < M_PI ? 1 : -1) * std::uniform_real_distribution<double>(M_PI / 6, 5 * M_PI / 6)(rng);
            const double sa = over(rng), sb = over(rng);
            /* prv ends sa before the crossing, next starts sb after it */
            const double ex = xa - sa * cos(aa), ey = ya - sa * sin(aa);
            const double la = len(rng), lb = len(rng);
            const double bx0 = xa + sb * cos(ab), by0 = ya + sb * sin(ab);
            mat_cont_struc prv = pt_seg(mat_round(ex - la * cos(aa)), mat_round(ey - la * sin(aa)), mat_round(ex),
                                        mat_round(ey));
            mat_cont_struc next = pt_seg(mat_round(bx0), mat_round(by0), mat_round(bx0 + lb * cos(ab)),
                                         mat_round(by0 + lb * sin(ab)));
            const ExactCross xc = exact_cross(prv.e.seg, next.e.seg);
            if (!xc.ok)
                continue;
            const bool within = xc.s_prv <= limit && xc.s_next <= limit;
            if (fabsl(xc.s_prv - limit) < 3 || fabsl(xc.s_next - limit) < 3)
                continue; /* too near the end of the prolongation to tell */
            k++;
            const point end = prv.e.seg.pe, start = next.e.seg.ps;
            const point mid = {(int)(((long long)end.x + start.x) / 2), (int)(((long long)end.y + start.y) / 2)};
            const bool close = llabs((long long)end.x - start.x) <= 10 && llabs((long long)end.y - start.y) <= 10;
            pline pl;
            mat__pline_init(&pl);
            ASSERT_EQ(mat__pline_add_edge(&pl, &prv, 0), 0);
            ASSERT_EQ(mat__pline_add_edge(&pl, &next, 1), 0);
            ASSERT_EQ(pl.num, 2);
            const point j = pl.edge[0].e.seg.pe;
            ASSERT_TRUE(pt_eq(j, pl.edge[1].e.seg.ps));
            if (close || !within) {
                mids++;
                EXPECT_TRUE(pt_eq(j, mid)) << "tol " << tol << " case " << k << " joint " << j.x << "," << j.y
                                           << " mid " << mid.x << "," << mid.y;
            } else {
                crossings++;
                EXPECT_LE(fabsl(j.x - xc.x), 1.0L) << "tol " << tol << " case " << k << " prv " << prv.e.seg.ps.x << "," << prv.e.seg.ps.y << " " << prv.e.seg.pe.x << "," << prv.e.seg.pe.y << " next " << next.e.seg.ps.x << "," << next.e.seg.ps.y << " " << next.e.seg.pe.x << "," << next.e.seg.pe.y << " x " << (double)xc.x << "," << (double)xc.y << " j " << j.x << "," << j.y << " sp " << (double)xc.s_prv << " sn " << (double)xc.s_next;
                EXPECT_LE(fabsl(j.y - xc.y), 1.0L) << "tol " << tol << " case " << k << " prv " << prv.e.seg.ps.x << "," << prv.e.seg.ps.y << " " << prv.e.seg.pe.x << "," << prv.e.seg.pe.y << " next " << next.e.seg.ps.x << "," << next.e.seg.ps.y << " " << next.e.seg.pe.x << "," << next.e.seg.pe.y << " x " << (double)xc.x << "," << (double)xc.y << " j " << j.x << "," << j.y << " sp " << (double)xc.s_prv << " sn " << (double)xc.s_next;
            }
            mat_pline_free(&pl);
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(crossings, n / 4);
    EXPECT_GT(mids, n / 4);
}

/* ---- joints with arcs: the midpoint, or a point of both carriers near it ---- */

static long double carrier_dist(const mat_cont_struc &e, point p)
{
    if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE) {
        const long double r = hypotl((long double)e.e.curve.ps.x - e.e.curve.pc.x,
                                     (long double)e.e.curve.ps.y - e.e.curve.pc.y);
        return fabsl(hypotl((long double)p.x - e.e.curve.pc.x, (long double)p.y - e.e.curve.pc.y) - r);
    }
    const i128 dx = (i128)e.e.seg.pe.x - e.e.seg.ps.x, dy = (i128)e.e.seg.pe.y - e.e.seg.ps.y;
    const i128 cr = dx * ((i128)p.y - e.e.seg.ps.y) - dy * ((i128)p.x - e.e.seg.ps.x);
    return fabsl((long double)cr) / sqrtl((long double)(dx * dx + dy * dy));
}

TEST_F(Pline, ArcJointsStayNearTheGap)
{
    std::mt19937 rng(60102);
    const int n = test_case_count(3000, 600);
    int moved = 0;
    mat_pline_set_join_tolerance(1000);
    for (int k = 0; k < n; k++) {
        std::uniform_int_distribution<int> rad(3000, 200000), gap(-2500, 2500), pos(-500000, 500000);
        const int kind = k % 3; /* 0 arc-arc, 1 seg then arc, 2 arc then seg */
        const point x0 = {pos(rng), pos(rng)};
        /* prv ends near x0 heading +x or as an arc; next starts near x0 */
        mat_cont_struc prv, next;
        const int r1 = rad(rng), r2 = rad(rng);
        const bool cw1 = rng() & 1, cw2 = rng() & 1;
        const point e1 = {x0.x + gap(rng), x0.y + gap(rng)}, s2 = {x0.x + gap(rng), x0.y + gap(rng)};
        /* arcs whose start lies on an axis from the centre, so their
         * radius is a whole number */
        if (kind == 0 || kind == 2) {
            const point c = {e1.x - r1, e1.y};
            prv = pt_arc({c.x, c.y + r1}, e1, c, cw1);
        } else {
            prv = pt_seg(e1.x - 40000, e1.y - 3000 + gap(rng), e1.x, e1.y);
        }
        if (kind == 0 || kind == 1) {
            const point c = {s2.x, s2.y - r2};
            const point other = {c.x + r2, c.y};
            next = pt_arc(s2, other, c, cw2);
        } else {
            next = pt_seg(s2.x, s2.y, s2.x + 2000 + gap(rng), s2.y + 40000);
        }
        point j;
        ASSERT_EQ(mat_pline_edge_junction(&next, &prv, &j), 0);
        const point m = {(int)(((long long)e1.x + s2.x) / 2), (int)(((long long)e1.y + s2.y) / 2)};
        if (pt_eq(j, m))
            continue;
        moved++;
        const long double half = hypotl((long double)m.x - e1.x, (long double)m.y - e1.y);
        const long double reach = std::min<long double>(1016, half) + 1;
        EXPECT_LE(hypotl((long double)j.x - m.x, (long double)j.y - m.y), reach) << "case " << k;
        EXPECT_LE(carrier_dist(prv, j), 1.0L) << "case " << k;
        EXPECT_LE(carrier_dist(next, j), 1.0L) << "case " << k;
        if (HasFailure())
            return;
    }
    EXPECT_GT(moved, n / 30);
}

TEST_F(Pline, SegmentMeetingArcFarFromTheGapKeepsTheMidpoint)
{
    mat_pline_set_join_tolerance(5000);
    mat_cont_struc prv = pt_seg(-20000, 0, 0, 0);
    /* circle about (13000, 0) through (100, 300): it meets y = 0 near
     * x = 96.5, 157 units from the gap's middle (50, 150), nearer than half
     * the gap: the joint moves there */
    mat_cont_struc near = pt_arc({100, 300}, {13000, 12903}, {13000, 0}, true);
    point j;
    ASSERT_EQ(mat_pline_edge_junction(&near, &prv, &j), 0);
    EXPECT_LE(abs(j.x - 96), 1);
    EXPECT_EQ(j.y, 0);
    /* circle about (1724, -5000) through (3000, 100): it meets y = 0 near
     * x = 100 (1400 units from the middle (1500, 50), beyond 1016) and near
     * x = 3348 (beyond half the gap): the middle */
    mat_cont_struc far = pt_arc({3000, 100}, {1724 + 5257, -5000}, {1724, -5000}, true);
    ASSERT_EQ(mat_pline_edge_junction(&far, &prv, &j), 0);
    EXPECT_TRUE(pt_eq(j, {1500, 50})) << j.x << "," << j.y;
    /* two segments with a 30-unit gap between collinear ends: the middle */
    mat_cont_struc a = pt_seg(0, 0, 1000, 0), b = pt_seg(1030, 0, 3000, 0);
    ASSERT_EQ(mat_pline_edge_junction(&b, &a, &j), 0);
    EXPECT_TRUE(pt_eq(j, {1015, 0}));
}

TEST_F(Pline, ProlongationBeyondTheRangeKeepsTheMidpoint)
{
    /* twice the join tolerance carries both lines past INT_MAX */
    mat_pline_set_join_tolerance(1000000000);
    const int top = INT_MAX - 1000;
    mat_cont_struc prv = pt_seg(top - 900000, 0, top - 400, 100);
    mat_cont_struc next = pt_seg(top - 300, 900, top - 200000, 400000);
    point j;
    ASSERT_EQ(mat_pline_edge_junction(&next, &prv, &j), 0);
    EXPECT_TRUE(pt_eq(j, {top - 350, 500})) << j.x << "," << j.y;
    mat_cont_struc arc = pt_arc({top - 300, 900}, {top - 300 - 2 * 500000, 900}, {top - 300 - 500000, 900}, true);
    ASSERT_EQ(mat_pline_edge_junction(&arc, &prv, &j), 0);
    EXPECT_TRUE(pt_eq(j, {top - 350, 500})) << j.x << "," << j.y;
}

/* ---- errors ---- */

TEST_F(Pline, InvalidArgumentsGiveOneRecord)
{
    pline pl;
    mat__pline_init(&pl);
    mat_cont_struc e = pt_seg(0, 0, 100, 0);
    mat__pline_add_edge(&pl, &e, 0);
    plines set;
    mat_pline_set_init(&set);
    int ok;
    point pt;
    pline bad_counts = pl;
    bad_counts.num = bad_counts.n_alloc + 1;
    pline no_array = pl;
    no_array.edge = nullptr;
    plines bad_set = {nullptr, 0, 5};
    mat_cont_struc point_rec = e;
    MAT_REC_SET_TYPE(&point_rec, MAT_CONT_TYPE_LIM);
    const char *door = PL_DOOR_TEXT;
    struct {
        std::function<int()> call;
        int status;
        std::string check;
    } cases[] = {
        {[&] { return mat__pline_init(nullptr); }, 274001, "((unsigned int)(pline) > 1000)"},
        {[&] { return mat_pline_set_init((plines *)16); }, 274001, "((unsigned int)(pset) > 1000)"},
        {[&] { return mat_pline_free(nullptr); }, 274001, "((unsigned int)(pline) > 1000)"},
        {[&] { return mat__pline_free_set(nullptr); }, 274001, "((unsigned int)(pset) > 1000)"},
        {[&] { return mat__pline_free_set(&bad_set); }, 274001, PL_SET_DOOR_TEXT},
        {[&] { return mat__pline_add_edge(nullptr, &e, 0); }, 274001, "((unsigned int)(pline) > 1000)"},
        {[&] { return mat__pline_add_edge(&pl, nullptr, 0); }, 274001, "((unsigned int)(new_cont) > 1000)"},
        {[&] { return mat__pline_add_edge(&bad_counts, &e, 0); }, 274001, door},
        {[&] { return mat__pline_add_edge(&no_array, &e, 0); }, 274001, door},
        {[&] { return mat_pline_try_append(&pl, &e, 0, nullptr); }, 274001, "((unsigned int)(added_p) > 1000)"},
        {[&] { return mat_pline_close_one(nullptr, 40, 0, &ok); }, 274001, "((unsigned int)(pline) > 1000)"},
        {[&] { return mat_pline_close_one(&pl, 40, 0, nullptr); }, 274001, "((unsigned int)(ok_p) > 1000)"},
        {[&] { return mat__pline_close_set(nullptr, 0, 40); }, 274001, "((unsigned int)(plines) > 1000)"},
        {[&] { return mat__pline_close_set_by_mode(nullptr, 1, 40); }, 274001, "((unsigned int)(plines) > 1000)"},
        {[&] { return mat_pline_edge_junction(&e, nullptr, &pt); }, 274001, "((unsigned int)(prv) > 1000)"},
        {[&] { return mat_pline_edge_junction(nullptr, &e, &pt); }, 274001, "((unsigned int)(next) > 1000)"},
        {[&] { return mat_pline_edge_junction(&e, &e, nullptr); }, 274001, "((unsigned int)(pt) > 1000)"},
        {[&] {
             mat_cont_struc far = pt_seg(5000, 5000, 6000, 5000);
             MAT_REC_SET_TYPE(&far, MAT_CONT_TYPE_LIM);
             return mat_pline_edge_junction(&far, &e, &pt);
         },
         16001,
         "((((mat_cont_struc *) (prv))->flags.type) == 4 && (((mat_cont_struc *) (next))->flags.type) == 3 ) || "
         "((((mat_cont_struc *) (prv))->flags.type) == 3 && (((mat_cont_struc *) (next))->flags.type) == 4 )"},
    };
    for (auto &c : cases) {
        log_recorder::clear();
        EXPECT_EQ(c.call(), c.status) << c.check;
        EXPECT_EQ(log_recorder::checks().size(), 1u) << c.check;
        EXPECT_EQ(log_recorder::count_check(c.check), 1) << c.check;
    }
    EXPECT_EQ(pl.num, 1);
    mat_pline_free(&pl);
    mat__pline_free_set(&set);
    EXPECT_EQ(live_blocks(), base);
}

} // namespace
