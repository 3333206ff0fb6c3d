/* Shape fits and measures of contours: rectangle, stadium, circle, rounded
 * and chamfered rectangles, covering-rectangle direction (against the
 * rectangles' known parameters). */
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont_fit.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"

namespace {

/* A W x H rectangle at (x0, y0), clockwise, each corner (upper right,
 * upper left, lower left, lower right) cut by leg[k] > 0: an arc of that
 * radius when round, else a 45-degree chamfer of that leg. */
mat_cont_struc *cut_rect(int x0, int y0, int W, int H, const int leg[4], bool round)
{
    struct corner {
        point at, in, out, c;
    };
    /* walked clockwise: upper left, upper right, lower right, lower left */
    auto mk = [&](int k) {
        int r = leg[k];
        switch (k) {
        case 1: /* upper left */
            return corner{{x0, y0 + H}, {x0, y0 + H - r}, {x0 + r, y0 + H}, {x0 + r, y0 + H - r}};
        case 0: /* upper right */
            return corner{{x0 + W, y0 + H}, {x0 + W - r, y0 + H}, {x0 + W, y0 + H - r}, {x0 + W - r, y0 + H - r}};
        case 3: /* lower right */
            return corner{{x0 + W, y0}, {x0 + W, y0 + r}, {x0 + W - r, y0}, {x0 + W - r, y0 + r}};
        default: /* lower left */
            return corner{{x0, y0}, {x0 + r, y0}, {x0, y0 + r}, {x0 + r, y0 + r}};
        }
    };
    std::vector<FxEdge> edges;
    for (int k : {1, 0, 3, 2}) {
        corner c = mk(k);
        if (leg[k] <= 0) {
            FxEdge e;
            e.p = c.at;
            edges.push_back(e);
            continue;
        }
        FxEdge a;
        a.p = c.in;
        if (round) {
            a.is_arc = true;
            a.c = c.c;
            a.cw = true;
        }
        edges.push_back(a);
        FxEdge b;
        b.p = c.out;
        edges.push_back(b);
    }
    return fx_poly(edges, true);
}

/* A rectangle w x h centred at c turned by `angle` (radians). */
mat_cont_struc *turned_rect(point c, double w, double h, double angle)
{
    double cs = cos(angle), sn = sin(angle);
    std::vector<point> pts;
    const double xy[4][2] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}};
    for (auto &q : xy)
        pts.push_back(point{(int)lround(c.x + q[0] * cs - q[1] * sn), (int)lround(c.y + q[0] * sn + q[1] * cs)});
    return fx_poly_pts(pts, true);
}

} // namespace

TEST(ContFit, RectAndOvalOfBoxes)
{
    log_clear();
    for (int k : {1, 100, 10000}) {
        int W = 1000 * k, H = 400 * k, x0 = -3000 * k, y0 = 700 * k;
        mat_cont_struc *rc = fx_cont({fx_rect(x0, y0, x0 + W, y0 + H, true)});
        double diff = -1;
        int avr = -1;
        mat_rect rect;
        ASSERT_EQ(mat__cont_is_rect(rc, &diff, &avr, &rect), 0);
        EXPECT_EQ(diff, 0);
        EXPECT_EQ(avr, 0);
        EXPECT_EQ(rect.pll.x, x0);
        EXPECT_EQ(rect.pll.y, y0);
        EXPECT_EQ(rect.w, W);
        EXPECT_EQ(rect.h, H);
        int r = -1;
        mat_seg seg;
        ASSERT_EQ(mat__cont_is_oval(rc, &diff, &avr, &r, &seg), 0);
        EXPECT_EQ(r, 200 * k);
        EXPECT_EQ(seg.ps.x, x0 + 200 * k);
        EXPECT_EQ(seg.ps.y, y0 + 200 * k);
        EXPECT_EQ(seg.pe.x, x0 + W - 200 * k);
        EXPECT_EQ(seg.pe.y, y0 + 200 * k);
        EXPECT_NEAR(diff, 1 - (double)W * H / (M_PI * 200.0 * k * 200.0 * k + 2.0 * 600 * k * 200 * k), 1e-12);
        mat__cont_free(rc);

        /* a stadium of the same box: the oval fits it, radius and centre segment */
        mat_line ln = {{{x0 + 200 * k, y0 + 200 * k}, {x0 + W - 200 * k, y0 + 200 * k}},
                       MAT_W_MAKE(200 * k, MAT_CAP_ROUND)};
        mat_cont_struc *st = nullptr;
        ASSERT_EQ(mat__cont_line(&ln, &st), 0);
        ASSERT_EQ(mat__cont_is_oval(st, &diff, &avr, &r, &seg), 0);
        EXPECT_EQ(r, 200 * k);
        EXPECT_NEAR(diff, 0, 1e-3);
        EXPECT_LE(abs(avr), 1 + k / 100);
        EXPECT_EQ(seg.ps.x, ln.seg.ps.x);
        EXPECT_EQ(seg.pe.x, ln.seg.pe.x);
        mat__cont_free(st);
    }
    /* an odd short side is rounded up to even */
    mat_cont_struc *odd = fx_rect(0, 0, 1001, 401, true);
    double diff;
    int avr;
    mat_rect rect;
    ASSERT_EQ(mat__cont_is_rect(odd, &diff, &avr, &rect), 0);
    EXPECT_EQ(rect.w, 1001);
    EXPECT_EQ(rect.h, 402);
    /* a square gets a vertical centre segment */
    mat_cont_struc *sq = fx_rect(0, 0, 500, 500, true);
    int r;
    mat_seg seg;
    ASSERT_EQ(mat__cont_is_oval(sq, &diff, &avr, &r, &seg), 0);
    EXPECT_EQ(seg.ps.x, seg.pe.x);
    EXPECT_EQ(seg.ps.y, 250);
    EXPECT_EQ(seg.pe.y, 250);
    /* a box under 10 square units is not fitted */
    mat_cont_struc *tiny = fx_rect(0, 0, 3, 3, true);
    ASSERT_EQ(mat__cont_is_rect(tiny, &diff, &avr, &rect), 0);
    EXPECT_EQ(diff, 2147483647.0);
    EXPECT_EQ(avr, INT_MAX);
    EXPECT_EQ(rect.w, 0);
    EXPECT_EQ(mat__cont_is_rect(odd, nullptr, &avr, &rect), 19001);
    EXPECT_EQ(log_internal_count("((unsigned int)(diff_p) > 1000)"), 1);
    for (mat_cont_struc *c : {odd, sq, tiny})
        mat__cont_free(c);
}

TEST(ContFit, Circles)
{
    log_clear();
    /* a polygon of one full-circle arc is a circle for any tol */
    std::vector<FxEdge> one(1);
    one[0].p = {1000, 0};
    one[0].is_arc = true;
    one[0].c = {0, 0};
    one[0].cw = true;
    mat_cont_struc *arc = fx_poly(one, true);
    char is = 0;
    for (double tol : {-1.0, -5.0, 0.0, 0.5}) {
        is = 0;
        ASSERT_EQ(mat__cont_is_circle(arc, tol, &is), 0);
        EXPECT_EQ(is, 1);
    }
    for (int R : {1000, 100000, 5000000}) {
        mat_circle c = {{R / 3, -R / 7}, R};
        mat_cont_struc *cc = nullptr;
        ASSERT_EQ(mat__cont_circle(&c, &cc), 0);
        mat_cont_struc *cont = fx_cont({cc});
        ASSERT_EQ(mat__cont_is_circle(cont, -1.0, &is), 0);
        EXPECT_EQ(is, 1) << R;
        ASSERT_EQ(mat__cont_is_circle(cont, -2.0, &is), 0);
        EXPECT_EQ(is, 0);
        mat__cont_free(cont);
    }
    mat_cont_struc *sq = fx_rect(0, 0, 1000, 1000, true);
    ASSERT_EQ(mat__cont_is_circle(sq, -1.0, &is), 0);
    EXPECT_EQ(is, 0);
    ASSERT_EQ(mat__cont_is_circle(sq, 0.1, &is), 0);
    EXPECT_EQ(is, 0);
    EXPECT_EQ(mat__cont_is_circle(sq, 0.1, nullptr), 19001);
    EXPECT_EQ(log_internal_count("((unsigned int)(is_circle) > 1000)"), 1);
    mat__cont_free(sq);
    mat__cont_free(arc);
}

TEST(ContFit, RoundedAndChamferedRectangles)
{
    log_clear();
    /* one radius on all four corners */
    for (int r : {100, 250, 1000, 2000}) {
        int leg[4] = {r, r, r, r};
        mat_cont_struc *p = cut_rect(100, -200, 10000, 4000, leg, true);
        int avr = -1, rr = -1, w = -1, h = -1;
        ASSERT_EQ(mat__cont_is_round_rect(p, 5, &avr, &rr, &w, &h), 0);
        EXPECT_NEAR(rr, r, 2) << r;
        EXPECT_NEAR(w, 10000, 4);
        EXPECT_NEAR(h, 4000, 4);
        if (2 * r < 4000) {
            EXPECT_LE(avr, 5);
        } else {
            EXPECT_EQ(avr, r); /* a stadium: no inner rectangle */
        }
        mat__cont_free(p);
    }
    /* any subset of corners, all rounded or all chamfered */
    Rng rng(3);
    for (int mask = 1; mask < 16; mask++) {
        for (bool round : {true, false}) {
            int W = (int)rng.range(3000, 20000), H = (int)rng.range(3000, 20000);
            int r = (int)rng.range(200, std::min(W, H) / 2 - 10);
            int leg[4];
            for (int k = 0; k < 4; k++)
                leg[k] = (mask >> k) & 1 ? r : 0;
            mat_cont_struc *p = cut_rect(-500, 900, W, H, leg, round);
            char rp = -1;
            int avr = -1, rr = -1, w = -1, h = -1, corners[4] = {-1, -1, -1, -1};
            ASSERT_EQ(mat__cont_is_round_rect_tov(p, 5, &rp, &avr, &rr, &w, &h, corners), 0);
            EXPECT_EQ(rp, round ? 1 : 0) << mask;
            EXPECT_NEAR(rr, r, 2) << mask << (round ? " round" : " chamfer");
            EXPECT_EQ(w, W);
            EXPECT_EQ(h, H);
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(corners[k], (mask >> k) & 1) << mask << " corner " << k;
            mat__cont_free(p);
        }
    }
    /* sharp corners: with tol > 0 the round model with r 0; with tol 0 the
     * first corner fails the diagonal test and nothing is fitted */
    mat_cont_struc *sharp = fx_rect(0, 0, 3000, 2000, true);
    char rp = -1;
    int avr = -1, rr = -1, w = -1, h = -1, corners[4] = {-1, -1, -1, -1};
    ASSERT_EQ(mat__cont_is_round_rect_tov(sharp, 3, &rp, &avr, &rr, &w, &h, corners), 0);
    EXPECT_EQ(rp, 1);
    EXPECT_EQ(rr, 0);
    EXPECT_EQ(avr, 0);
    EXPECT_EQ(w, 3000);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(corners[k], 0);
    ASSERT_EQ(mat__cont_is_round_rect_tov(sharp, 0, &rp, &avr, &rr, &w, &h, corners), 0);
    EXPECT_EQ(rp, 0);
    EXPECT_EQ(avr, INT_MAX);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(mat__cont_is_round_rect_tov(sharp, 0, &rp, &avr, &rr, &w, &h, nullptr), 19001);
    mat__cont_free(sharp);
}

TEST(ContFit, CoverRectDirection)
{
    log_clear();
    Rng rng(9);
    int n = test_count(40, 8);
    for (int i = 0; i < n; i++) {
        double w = rng.real(20000, 2000000), h = w / rng.real(1.5, 6);
        double angle = rng.real(0, 2 * M_PI);
        point c = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
        mat_cont_struc *p = turned_rect(c, w, h, angle);
        trans tr;
        double cor = -1;
        ASSERT_EQ(mat__cont_cover_rect_dir(p, &tr, &cor), 0);
        EXPECT_EQ(tr.angle, -1);
        double got = atan2(tr.sin_fi, tr.cos_fi);
        double d = fmod(fabs(got - angle), M_PI);
        if (d > M_PI / 2)
            d = M_PI - d;
        EXPECT_LT(d * 180 / M_PI, 0.5) << i << " angle " << angle * 180 / M_PI;
        EXPECT_NEAR(cor, 1, 0.001) << i;
        EXPECT_NEAR(tr.org_x, c.x, 2 + h / 1000);
        EXPECT_NEAR(tr.org_y, c.y, 2 + h / 1000);
        mat__cont_free(p);
    }
    mat_cont_struc *two = fx_cont({fx_rect(0, 0, 100, 50, true), fx_rect(200, 0, 300, 50, true)});
    trans tr;
    memset(&tr, 0x5a, sizeof tr);
    double cor = -1;
    ASSERT_EQ(mat__cont_cover_rect_dir(two, &tr, &cor), 0);
    trans zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&tr, &zero, sizeof tr), 0);
    EXPECT_EQ(cor, 0.0);
    mat__cont_free(two);
}
