/*
 * Point-set registration: noisy turned and mirrored copies, unrelated sets,
 * perfect matches, jittered columns, collinear sets and argument refusals.
 * Landings are counted with the test's own transform code.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/mat_test_log.h"
#include "mat/plan/mat_plcm.h"
#include "support/case_count.h"
#include "tov/tov_mem.h"

namespace {

/* Local to world as the placement transform defines it: subtract the origin,
 * turn clockwise (y up) by quarter turns, negate x when mirrored, add the
 * offset. */
point own_map(point p, const trans &t)
{
    // Both differences are taken in 64 bits, so coordinates far from the origin cannot overflow
    // before the offset brings them back. Only the final sum is narrowed to int.
    int64_t x = (int64_t)p.x - t.org_x, y = (int64_t)p.y - t.org_y;
    for (int k = 0; k < t.angle; k++) {
        // One quarter turn sends (x, y) to (y, -x), so (1, 0) becomes (0, -1). The new pair goes
        // through temporaries because each result needs the old value of the other axis.
        int64_t nx = y, ny = -x;
        x = nx;
        y = ny;
    }
    // The mirror has to follow the turn: with an odd number of quarter turns, swapping the two
    // steps gives a different point.
    if (t.mirror)
        x = -x;
    return {(int)(x + t.off_x), (int)(y + t.off_y)};
}

// Counts the register points that t brings within tol of some reference point, measured on x and y
// separately, so the accepted area is a square. A register point counts once at most, but several
// may land on the same reference point.
int own_landings(const std::vector<point> &ref, const std::vector<point> &reg, const trans &t,
                 int tol)
{
    int n = 0;
    for (const point &g : reg) {
        point p = own_map(g, t);
        for (const point &r : ref)
            if (std::llabs((int64_t)p.x - r.x) <= tol && std::llabs((int64_t)p.y - r.y) <= tol) {
                n++;
                break;
            }
    }
    return n;
}

// Draws points until n are kept, dropping a candidate that is closer than min_gap to a kept one on
// both axes at once. A min_gap of 1 therefore rejects only exact duplicates. The spread must leave
// room for n such points, or the loop does not end.
std::vector<point> random_points(std::mt19937 &rng, int n, int spread, int min_gap)
{
    std::uniform_int_distribution<int> c(-spread, spread);
    std::vector<point> pts;
    while ((int)pts.size() < n) {
        point p = {c(rng), c(rng)};
        bool near = false;
        for (const point &q : pts)
            if (std::llabs((int64_t)p.x - q.x) < min_gap && std::llabs((int64_t)p.y - q.y) < min_gap)
                near = true;
        if (!near)
            pts.push_back(p);
    }
    return pts;
}

/* A set whose points the memory service owns, as the host hands them over. */
plcm_reg_set make_set(const std::vector<point> &pts, char sorted)
{
    plcm_reg_set s;
    s.set.num_p = (int)pts.size();
    // An empty vector still gets room for one point, so the request is never for zero bytes, while
    // num_p stays 0. The block is released through mat__plcm_reg_free.
    s.set.p = (point *)tov__mem_malloc((int)(sizeof(point) * std::max<size_t>(1, pts.size())), 1,
                                       __FILE__, __LINE__);
    if (!pts.empty())
        memcpy(s.set.p, pts.data(), sizeof(point) * pts.size());
    s.sorted = sorted;
    return s;
}

// Takes a copy in the set's present order. It must run before mat__plcm_reg_free, after which the
// tests expect a null pointer and a count of 0.
std::vector<point> points_of(const plcm_reg_set &s)
{
    return std::vector<point>(s.set.p, s.set.p + s.set.num_p);
}

// Least number of landings the tests demand: one more than the given percentage of the smaller
// set, capped at its size. For 200 and 190 points at 70 percent that is 1 + 133 = 134; at 100
// percent the cap turns 191 into 190.
int need_of(int n_ref, int n_reg, int correlation)
{
    int64_t n = std::min(n_ref, n_reg);
    return (int)std::min<int64_t>(n, 1 + n * correlation / 100);
}

TEST(PlcmReg, NoisyTurnedMirroredCopyMatches)
{
    const int tol = 1000;
    const int cases = test_case_count(6, 2);
    for (int seed = 1; seed <= cases; seed++) {
        std::mt19937 rng(seed);
        std::vector<point> ref = random_points(rng, 200, 2000000, 20000);
        /* Register = the reference placed by a known turn of 270 degrees,
         * mirrored and shifted, 10 % removed, 5 % outliers, jitter <= tol/2. */
        trans f;
        memset(&f, 0, sizeof f);
        f.angle = 3;
        f.mirror = 1;
        f.off_x = 3300000;
        f.off_y = -1200000;
        std::uniform_int_distribution<int> jit(-tol / 2, tol / 2);
        std::vector<point> reg;
        for (size_t i = 0; i < ref.size(); i++) {
            // Leaves out indexes 3, 13, 23 and so on, which is 20 of 200. With the ten outliers
            // added below, the register set has 190 points.
            if (i % 10 == 3)
                continue;
            point p = own_map(ref[i], f);
            reg.push_back({p.x + jit(rng), p.y + jit(rng)});
        }
        // The outliers are shifted by the same offset as the true copies, so they fall in the same
        // area and cannot be told apart by position alone.
        std::vector<point> out = random_points(rng, 10, 2000000, 1);
        for (const point &p : out)
            reg.push_back({p.x + 3300000, p.y - 1200000});
        std::shuffle(reg.begin(), reg.end(), rng);

        plcm_reg_set rs = make_set(ref, 0), gs = make_set(reg, 0);
        trans t;
        // Starts at a value that is neither 0 nor 1, so the check below also shows that the call
        // wrote the result.
        char match = 7;
        ASSERT_EQ(mat__plcm_reg(&rs, &gs, 70, tol, &t, &match), 0);
        EXPECT_EQ(match, 1) << "seed " << seed;
        EXPECT_EQ(MAT_REG_TOL, tol);
        // The points are expected to come back in x-then-y order, yet the flag the caller passed
        // in must stay as it was.
        EXPECT_EQ(rs.sorted, 0);
        std::vector<point> sorted_ref = points_of(rs);
        EXPECT_TRUE(std::is_sorted(sorted_ref.begin(), sorted_ref.end(), [](point a, point b) {
            return a.x < b.x || (a.x == b.x && a.y < b.y);
        }));
        EXPECT_GE(t.angle, 0);
        // t maps register to reference, the reverse of f, so the two are not compared field by
        // field. What counts is how many points land.
        EXPECT_GE(own_landings(sorted_ref, reg, t, tol), need_of(200, (int)reg.size(), 70));
        EXPECT_EQ(mat__plcm_reg_free(&rs), 0);
        EXPECT_EQ(mat__plcm_reg_free(&gs), 0);
        EXPECT_EQ(rs.set.p, nullptr);
        EXPECT_EQ(rs.set.num_p, 0);
    }
}

TEST(PlcmReg, UnrelatedSetDoesNotMatch)
{
    std::mt19937 rng(99);
    std::vector<point> ref = random_points(rng, 200, 2000000, 20000);
    std::vector<point> reg = random_points(rng, 150, 2000000, 20000);
    plcm_reg_set rs = make_set(ref, 0), gs = make_set(reg, 0);
    trans t;
    char match = 7;
    ASSERT_EQ(mat__plcm_reg(&rs, &gs, 50, 100, &t, &match), 0);
    EXPECT_EQ(match, 0);
    mat__plcm_reg_free(&rs);
    mat__plcm_reg_free(&gs);
}

TEST(PlcmReg, IdenticalSetsMatchAtFullCorrelation)
{
    std::mt19937 rng(5);
    std::vector<point> ref = random_points(rng, 60, 1000000, 5000);
    for (int correlation : {0, 50, 100}) {
        plcm_reg_set rs = make_set(ref, 0), gs = make_set(ref, 0);
        trans t;
        // Filled with a non-zero pattern so that the byte comparison with zero proves the whole
        // transform was written, not just some of its fields.
        memset(&t, 0x5a, sizeof t);
        char match = 0;
        ASSERT_EQ(mat__plcm_reg(&rs, &gs, correlation, 0, &t, &match), 0);
        EXPECT_EQ(match, 1) << correlation;
        trans zero;
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(memcmp(&t, &zero, sizeof t), 0);
        mat__plcm_reg_free(&rs);
        mat__plcm_reg_free(&gs);
    }
}

/* Columns of holes whose x wander by less than the tolerance: in x-then-y
 * order the column is not in y order, and a bisection on both keys would
 * step past members. */
TEST(PlcmReg, JitteredColumnsMatch)
{
    const int tol = 50;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> jit(-20, 20);
    std::vector<point> ref, reg;
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 30; row++) {
            // The register x differs from its reference x by at most 20, below the tolerance of
            // 50, so the identity lands all 120 points as a correlation of 100 demands.
            point p = {col * 100000 + jit(rng), row * 5000};
            ref.push_back(p);
            reg.push_back({p.x + jit(rng), p.y + jit(rng)});
        }
    plcm_reg_set rs = make_set(ref, 0), gs = make_set(reg, 0);
    trans t;
    char match = 0;
    ASSERT_EQ(mat__plcm_reg(&rs, &gs, 100, tol, &t, &match), 0);
    EXPECT_EQ(match, 1);
    EXPECT_EQ(t.angle, 0);
    EXPECT_EQ(t.off_x, 0);
    EXPECT_EQ(t.off_y, 0);
    mat__plcm_reg_free(&rs);
    mat__plcm_reg_free(&gs);
}

TEST(PlcmReg, CollinearSetMatchesOnlyUnderIdentity)
{
    std::vector<point> line;
    for (int i = 0; i < 40; i++)
        line.push_back({i * 10000, 2 * i * 10000});
    std::vector<point> shifted;
    for (const point &p : line)
        shifted.push_back({p.x + 777777, p.y - 55555});

    // The line is built with rising x, so marking the second set as sorted is true.
    plcm_reg_set rs = make_set(line, 0), gs = make_set(line, 1);
    trans t;
    char match = 0;
    ASSERT_EQ(mat__plcm_reg(&rs, &gs, 90, 10, &t, &match), 0);
    EXPECT_EQ(match, 1);
    mat__plcm_reg_free(&gs);

    gs = make_set(shifted, 0);
    // A plain shift would land all 40 points, yet no match is expected for a line. The pattern
    // shows that t is zeroed in that case too.
    memset(&t, 0x5a, sizeof t);
    match = 7;
    ASSERT_EQ(mat__plcm_reg(&rs, &gs, 90, 10, &t, &match), 0);
    EXPECT_EQ(match, 0);
    trans zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&t, &zero, sizeof t), 0);
    mat__plcm_reg_free(&rs);
    mat__plcm_reg_free(&gs);
}

TEST(PlcmReg, QuarterTurnOfFewPointsMatches)
{
    // The fifth point breaks the half-turn symmetry of the four corners. At 80 percent of five
    // points the need is 1 + 4 = 5, so landing the corners alone is not enough.
    std::vector<point> ref = {{0, 0}, {100000, 0}, {100000, 50000}, {0, 50000}, {30000, 20000}};
    std::vector<point> reg;
    for (const point &p : ref)
        reg.push_back({p.y + 5000, -p.x + 9000}); /* turned by 90 and shifted */
    plcm_reg_set rs = make_set(ref, 0), gs = make_set(reg, 0);
    trans t;
    char match = 0;
    ASSERT_EQ(mat__plcm_reg(&rs, &gs, 80, 10, &t, &match), 0);
    ASSERT_EQ(match, 1);
    EXPECT_EQ(own_landings(points_of(rs), reg, t, 10), 5);
    mat__plcm_reg_free(&rs);
    mat__plcm_reg_free(&gs);
}

TEST(PlcmReg, ArgumentsAreChecked)
{
    log_clear();
    std::vector<point> pts = {{0, 0}, {10, 10}};
    plcm_reg_set rs = make_set(pts, 0), gs = make_set(pts, 0);
    trans t;
    memset(&t, 0x5a, sizeof t);
    trans before = t;
    char match = 7;
    EXPECT_EQ(mat__plcm_reg(&rs, &gs, 101, 0, &t, &match), MAT_PLCM_ERR_REG_ARG);
    EXPECT_EQ(log_internal_count("(((0) <= (correlation)) && ((correlation) <= (100)))"), 1);
    EXPECT_EQ(match, 0);
    EXPECT_EQ(mat__plcm_reg(&rs, &gs, -1, 0, &t, &match), MAT_PLCM_ERR_REG_ARG);
    EXPECT_EQ(mat__plcm_reg(&rs, &gs, 50, -1, &t, &match), MAT_PLCM_ERR_REG_ARG);
    EXPECT_EQ(log_internal_count("tolerance >= 0"), 1);
    EXPECT_EQ(mat__plcm_reg(&rs, &gs, 50, 0, nullptr, &match), MAT_PLCM_ERR_REG_ARG);
    EXPECT_EQ(mat__plcm_reg(&rs, &gs, 50, 0, &t, nullptr), MAT_PLCM_ERR_REG_ARG);
    EXPECT_EQ(mat__plcm_reg(nullptr, &gs, 50, 0, &t, &match), MAT_PLCM_ERR_REG_ARG);
    EXPECT_EQ(memcmp(&t, &before, sizeof t), 0);

    /* An empty set is accepted without looking at its points. */
    plcm_reg_set empty = {{nullptr, 0}, 0};
    match = 7;
    // Unlike the failed match of the collinear sets, which zeroes the transform, an empty set must
    // leave t untouched and only clear match.
    EXPECT_EQ(mat__plcm_reg(&rs, &empty, 50, 0, &t, &match), 0);
    EXPECT_EQ(match, 0);
    EXPECT_EQ(memcmp(&t, &before, sizeof t), 0);
    gs.set.p = (point *)16;
    EXPECT_EQ(mat__plcm_reg(&rs, &gs, 50, 0, &t, &match), MAT_PLCM_ERR_REG_ARG);
    gs.set.p = nullptr;
    EXPECT_EQ(mat__plcm_reg_free(nullptr), MAT_PLCM_ERR_REG_ARG);
    EXPECT_EQ(mat__plcm_reg_free(&empty), 0);
    mat__plcm_reg_free(&rs);
}

} // namespace
