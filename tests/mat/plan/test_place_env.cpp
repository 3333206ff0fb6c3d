/*
 * The board outline envelope: classification, the measurements behind it,
 * the exact extremes, and the fast notch probe and copies box against their
 * literal forms (the test-only reference mode) on random outlines.
 */
#include <gtest/gtest.h>

#include <random>

#include "mat/mat_test_log.h"
#include "place_test_util.h"

using namespace place_test;

namespace {

const ll MM = 400000;

struct Outline {
    std::vector<point> pts;
    poly p;
    explicit Outline(const std::vector<Pt> &v) : pts(to_points(v)) { p = {pts.data(), (int)pts.size()}; }
};

TEST(PlaceEnvelope, Classification)
{
    log_clear();
    place_env env;
    {
        Outline o(rect_outline(5 * MM, -3 * MM, 40 * MM, 25 * MM));
        ASSERT_EQ(mat_place_envelope(&o.p, &env), 0);
        EXPECT_EQ(env.type, PLACE_ENV_RECT);
        EXPECT_EQ(env.s.rect.pll.x, 5 * MM);
        EXPECT_EQ(env.s.rect.pll.y, -3 * MM);
        EXPECT_EQ(env.s.rect.w, 40 * MM);
        EXPECT_EQ(env.s.rect.h, 25 * MM);
    }
    {
        Outline o(circle_outline(7 * MM, 9 * MM, 20 * MM, 64));
        ASSERT_EQ(mat_place_envelope(&o.p, &env), 0);
        EXPECT_EQ(env.type, PLACE_ENV_CIRCLE);
        EXPECT_NEAR(env.s.circ.pc.x, 7 * MM, 2);
        EXPECT_NEAR(env.s.circ.pc.y, 9 * MM, 2);
        EXPECT_NEAR(env.s.circ.r, 20 * MM, 2);
    }
    /* A quarter notch at each corner: the envelope's notch is that notch,
     * opposite the corner nearest the centre of the edges. */
    const int type_of_corner[4] = {PLACE_ENV_L_UR, PLACE_ENV_L_LR, PLACE_ENV_L_LL, PLACE_ENV_L_UL};
    for (int corner = 0; corner < 4; corner++) {
        SCOPED_TRACE(corner);
        ll x = -11 * MM, y = 4 * MM, w = 40 * MM, h = 30 * MM;
        Outline o(l_outline(x, y, w, h, w / 2, h / 2, corner));
        ASSERT_EQ(mat_place_envelope(&o.p, &env), 0);
        EXPECT_EQ(env.type, type_of_corner[corner]);
        EXPECT_EQ(env.s.l.ext_rect.pll.x, x);
        EXPECT_EQ(env.s.l.ext_rect.w, w);
        /* The probe stops within a few units of the notch's inner corner. */
        ll nx = corner == 0 || corner == 1 ? x + w / 2 : x, ny = corner == 0 || corner == 3 ? y + h / 2 : y;
        EXPECT_NEAR(env.s.l.int_rect.pll.x, nx, 4);
        EXPECT_NEAR(env.s.l.int_rect.pll.y, ny, 4);
        EXPECT_NEAR(env.s.l.int_rect.w, w / 2, 4);
        EXPECT_NEAR(env.s.l.int_rect.h, h / 2, 4);
        /* The corner nearest the wire centroid is the one opposite. */
        point c;
        ASSERT_EQ(mat_place_wire_centroid(&o.p, &c), 0);
        ll cx[4] = {x, x + w, x + w, x}, cy[4] = {y, y, y + h, y + h}; /* LL LR UR UL */
        int opposite[4] = {0, 3, 2, 1};                               /* notch UR -> LL ... */
        double best = 1e300;
        int nearest = -1;
        for (int k = 0; k < 4; k++) {
            double d = hypot((double)cx[k] - c.x, (double)cy[k] - c.y);
            if (d < best)
                best = d, nearest = k;
        }
        EXPECT_EQ(nearest, opposite[corner]);
    }
    /* A cross fills no envelope above 0.8: rectangle. */
    {
        std::vector<Pt> cross = {{10, 0}, {20, 0}, {20, 10}, {30, 10}, {30, 20}, {20, 20},
                                 {20, 30}, {10, 30}, {10, 20}, {0, 20},   {0, 10},  {10, 10}};
        for (Pt &p : cross)
            p.x *= MM, p.y *= MM;
        Outline o(cross);
        ASSERT_EQ(mat_place_envelope(&o.p, &env), 0);
        EXPECT_EQ(env.type, PLACE_ENV_RECT);
    }
    /* Equal distances to all corners: the lower-left corner is the nearest. */
    {
        Outline o(rect_outline(0, 0, 10 * MM, 10 * MM));
        ASSERT_EQ(mat_place_l_env(&o.p, &env), 0);
        EXPECT_EQ(env.type, PLACE_ENV_L_UR);
        EXPECT_FALSE(mat_place_l_valid(&env.s.l));
    }
}

TEST(PlaceEnvelope, Refusals)
{
    log_clear();
    place_env env;
    Outline tiny(std::vector<Pt>{{0, 0}, {2, 0}, {0, 2}});
    EXPECT_EQ(mat_place_envelope(&tiny.p, &env), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("circ.r>1"), 1);

    log_clear();
    double v;
    poly one = {tiny.pts.data(), 1};
    EXPECT_EQ(mat_place_poly_area(&one, &v), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("poly->num_p >=2"), 1);
    EXPECT_EQ(mat_place_poly_area(nullptr, &v), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(poly) > 1000)"), 1);
    EXPECT_EQ(mat_place_envelope(nullptr, &env), MAT_PLACE_ERR_ARG);

    /* An edge of 2^31 units or more. */
    log_clear();
    Outline wide(std::vector<Pt>{{-INT_MAX, 0}, {INT_MAX, 0}, {0, 5}});
    EXPECT_EQ(mat_place_poly_perimeter(&wide.p, &v), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("abs(fd)<0x7fffffff"), 1);

    /* The outline records of the extremes give 24001. */
    log_clear();
    point o = {0, 0}, d = {1, 0}, out;
    poly empty = {nullptr, 3};
    EXPECT_EQ(mat_place_extreme_max(&empty, &d, &o, &out), MAT_PLACE_ERR_ENV);
    EXPECT_EQ(mat_place_extreme_min(&tiny.p, nullptr, &o, &out), MAT_PLACE_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(pt1) > 1000)"), 1);
}

TEST(PlaceEnvelope, MeasurementsAgainstOracles)
{
    std::mt19937_64 rng(7);
    for (int n = 0; n < 300; n++) {
        int count = 3 + (int)(rng() % 40);
        std::vector<Pt> v;
        for (int i = 0; i < count; i++)
            v.push_back({(ll)(rng() % 2147483646) - 1073741823, (ll)(rng() % 2147483646) - 1073741823});
        Outline o(v);
        double area = 0;
        ASSERT_EQ(mat_place_poly_area(&o.p, &area), 0);
        EXPECT_EQ(area, ring_area(v));
        /* Extremes: exact cross products, first of equal values. */
        point dir = {(int)(rng() % 2000) - 1000, (int)(rng() % 2000) - 1000}, org = {(int)(rng() % 99), 5};
        point hi, lo;
        ASSERT_EQ(mat_place_extreme_max(&o.p, &dir, &org, &hi), 0);
        ASSERT_EQ(mat_place_extreme_min(&o.p, &dir, &org, &lo), 0);
        __int128 best_hi = 0, best_lo = 0;
        int at_hi = -1, at_lo = -1;
        for (int i = 0; i < count; i++) {
            __int128 val = (__int128)(dir.x - org.x) * (v[i].y - org.y) - (__int128)(dir.y - org.y) * (v[i].x - org.x);
            if (at_hi < 0 || val > best_hi)
                best_hi = val, at_hi = i;
            if (at_lo < 0 || val < best_lo)
                best_lo = val, at_lo = i;
        }
        EXPECT_EQ(hi.x, v[at_hi].x);
        EXPECT_EQ(hi.y, v[at_hi].y);
        EXPECT_EQ(lo.x, v[at_lo].x);
        EXPECT_EQ(lo.y, v[at_lo].y);
    }
    /* Values that doubles cannot tell apart: the later point is larger by
     * one unit of a 2^62 product. */
    std::vector<Pt> close = {{0, 1073741823}, {1, 1073741823}, {1073741823, 1073741822}};
    Outline o(close);
    point dir = {1073741823, 1073741823}, org = {0, 0}, hi;
    ASSERT_EQ(mat_place_extreme_max(&o.p, &dir, &org, &hi), 0);
    EXPECT_EQ(hi.x, 0);
    ASSERT_EQ(mat_place_extreme_min(&o.p, &dir, &org, &hi), 0);
    EXPECT_EQ(hi.x, 1073741823);

    /* The wire centroid of a square's edges is its centre; an outline
     * without length gives its first point. */
    Outline sq(rect_outline(-10, -10, 20, 20));
    point c;
    ASSERT_EQ(mat_place_wire_centroid(&sq.p, &c), 0);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    Outline dot(std::vector<Pt>{{7, 8}, {7, 8}, {7, 8}});
    ASSERT_EQ(mat_place_wire_centroid(&dot.p, &c), 0);
    EXPECT_EQ(c.x, 7);
    EXPECT_EQ(c.y, 8);
}

/* A random outline around the origin: a star of radii, with repeated
 * points, axis-aligned runs and snapped coordinates. */
std::vector<Pt> random_outline(std::mt19937_64 &rng)
{
    int n = 4 + (int)(rng() % 60);
    ll scale = (ll)(1 + rng() % 3) * (rng() % 2 ? 1000 : 10 * MM);
    std::vector<Pt> v;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * (i + (double)(rng() % 1000) / 2000) / n;
        double r = scale * (0.3 + (double)(rng() % 1000) / 1000);
        Pt p = {(ll)llround(r * cos(a)), (ll)llround(r * sin(a))};
        if (rng() % 5 == 0 && !v.empty())
            p.x = v.back().x; /* vertical edge */
        if (rng() % 5 == 0 && !v.empty())
            p.y = v.back().y; /* horizontal edge */
        v.push_back(p);
        if (rng() % 10 == 0)
            v.push_back(p); /* repeated point */
    }
    return v;
}

TEST(PlaceEnvelope, FastFormsEqualReference)
{
#ifdef __SANITIZE_ADDRESS__
    const int cases = 80;
#else
    const int cases = 1500;
#endif
    std::mt19937_64 rng(11);
    int live = live_blocks();
    int l_types = 0;
    for (int n = 0; n < cases; n++) {
        SCOPED_TRACE(n);
        Outline o(random_outline(rng));
        place_env fast = {}, slow = {};
        mat_place_set_reference_mode(0);
        int st_fast = mat_place_l_env(&o.p, &fast);
        mat_place_set_reference_mode(1);
        int st_slow = mat_place_l_env(&o.p, &slow);
        mat_place_set_reference_mode(0);
        ASSERT_EQ(st_fast, st_slow);
        EXPECT_EQ(memcmp(&fast, &slow, sizeof fast), 0);
        l_types += mat_place_l_valid(&fast.s.l);

        /* The box of the copies of a small random layout, both ways. */
        sr list[2];
        mat_place_sr_set((int)(rng() % 4), &list[0], (int)(rng() % 2000000) - 1000000, (int)(rng() % 2000000), 1 + (int)(rng() % 3),
                         1 + (int)(rng() % 3), (int)(rng() % 300000), -(int)(rng() % 300000));
        mat_place_sr_set((int)(rng() % 4), &list[1], -5, 7, 2, 1, 1000, 0);
        limits a, b;
        ASSERT_EQ(mat_place_copies_limits(&o.p, list, 2, nullptr, 0, &a), 0);
        mat_place_set_reference_mode(1);
        ASSERT_EQ(mat_place_copies_limits(&o.p, list, 2, nullptr, 0, &b), 0);
        mat_place_set_reference_mode(0);
        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
    }
    EXPECT_GT(l_types, cases / 20);
    EXPECT_EQ(live_blocks(), live);
}

} // namespace
