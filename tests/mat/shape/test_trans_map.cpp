/*
 * Placement transforms: point and box mappings, building, inverting and
 * composing transforms, rotation by sine and cosine, shape mappings.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <functional>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/trans_test_util.h"

namespace {

// Clearing the whole record first leaves rad, sin_fi, cos_fi, flag and any padding at zero, which
// a byte comparison with memcmp later relies on. The angle is stored as given: 0 to 3 count
// quarter turns, -1 marks a free angle, and BadAngle passes 7 on purpose.
trans make_trans(int org_x, int org_y, int off_x, int off_y, int angle, int mirror)
{
    trans t;
    memset(&t, 0, sizeof t);
    t.org_x = org_x;
    t.org_y = org_y;
    t.off_x = off_x;
    t.off_y = off_y;
    t.angle = angle;
    t.mirror = mirror;
    return t;
}

// Angle -1 makes the mapping use the doubles instead of a quarter turn, so rad, sin_fi and cos_fi
// have to be filled together and agree. Degrees are converted but not reduced to one turn, so
// callers here stay within 0 to 360.
trans make_free(int org_x, int org_y, int off_x, int off_y, double degrees, int mirror)
{
    trans t = make_trans(org_x, org_y, off_x, off_y, -1, mirror);
    t.rad = degrees * M_PI / 180.0;
    t.sin_fi = sin(t.rad);
    t.cos_fi = cos(t.rad);
    return t;
}

// Takes the point by value, so the caller's point stays as it was and calls can be nested:
// l2w(l2w(p, &a), &b) applies a first, then b. The status is dropped; tests that care about it
// call mat__trans_local2world_p directly.
point l2w(point p, const trans *t)
{
    mat__trans_local2world_p(&p, t);
    return p;
}

/* Independent model of local to world: the matrix of a clockwise turn,
 * then the mirror, exact in 64 bits for quarter turns. */
point model_l2w(point p, const trans &t)
{
    // The origin is subtracted in 64 bits before anything else, so the difference can't overflow
    // int. The final cast back to int needs a result within the int range, which the callers'
    // coordinate ranges guarantee.
    const int64_t x = (int64_t)p.x - t.org_x, y = (int64_t)p.y - t.org_y;
    /* clockwise by a*90 degrees: (x, y) -> (x cos + y sin, y cos - x sin) */
    static const int cosq[4] = {1, 0, -1, 0}, sinq[4] = {0, 1, 0, -1};
    // t.angle indexes the tables, so this model is only for 0 to 3; a free angle of -1 would read
    // before the array. With angle 1, (10, 20) gives rx = 20 and ry = -10, and the mirror then
    // turns rx into -20.
    int64_t rx = x * cosq[t.angle] + y * sinq[t.angle];
    int64_t ry = y * cosq[t.angle] - x * sinq[t.angle];
    if (t.mirror)
        rx = -rx;
    return point{(int)(rx + t.off_x), (int)(ry + t.off_y)};
}

TEST(TransMap, PartValues)
{
    // One quarter turn maps (x, y) to (y, -x), so (10, 20) becomes (20, -10). Setting the mirror
    // afterwards changes only the sign of x, which shows that the mirror is applied after the
    // turn.
    trans t = make_trans(0, 0, 0, 0, 1, 0);
    point p = l2w({10, 20}, &t);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, -10);
    t.mirror = 1;
    p = l2w({10, 20}, &t);
    EXPECT_EQ(p.x, -20);
    EXPECT_EQ(p.y, -10);
    p = {10, 20};
    // In this convention the mirror comes first: (10, 20) becomes (-10, 20), and the quarter turn
    // then gives (20, 10). The same record gave (-20, -10) through the other function, so the two
    // can't be swapped for each other.
    mat__trans_356_local2world_p(&p, &t);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 10);

    /* A free angle truncates: 70.71 -> 70. */
    trans f = make_free(0, 0, 0, 0, 45.0, 0);
    // Truncation is toward zero, not downward, so -70.71 becomes -70 as well. Rounding down would
    // give -71 for y.
    p = l2w({100, 0}, &f);
    EXPECT_EQ(p.x, 70);
    EXPECT_EQ(p.y, -70);

    /* Origin first, offset last; the int form returns 0. */
    t = make_trans(5, 5, 100, 200, 2, 0);
    // Traced: (15, 25) less the origin is (10, 20), the half turn makes it (-10, -20), and the
    // offset gives (90, 180). The inverse has to take these steps in the opposite order to return
    // to (15, 25).
    int x = 15, y = 25;
    EXPECT_EQ(mat__trans_local2world(&x, &y, &t), 0);
    EXPECT_EQ(x, 90);
    EXPECT_EQ(y, 180);
    mat__trans_world2local(&x, &y, &t);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 25);

    /* A null transform is the identity. */
    p = {3, 4};
    EXPECT_EQ(mat__trans_local2world_p(&p, nullptr), 0);
    mat__trans_world2local_p(&p, nullptr);
    mat__trans_356_local2world_p(&p, nullptr);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
}

// Compares the integer mapping with the 64-bit model for both mirror states of each quarter turn,
// then maps back and asks for the exact starting point. No tolerance is needed because quarter
// turns only swap and negate integers.
TEST(TransMap, QuarterTurnsMatchModelAndInvert)
{
    test_rng rng(11);
    for (int angle = 0; angle < 4; angle++) {
        for (int mirror = 0; mirror < 2; mirror++) {
            for (int i = 0; i < 2000; i++) {
                // A mirrored case draws a mirror value from 1 to 7, so any nonzero value has to
                // act as a mirror, not just 1.
                const trans t = make_trans((int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000),
                                           (int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000),
                                           angle, mirror ? (int)rng.range(1, 7) : 0);
                // Points stay near half a billion and origins and offsets near one million, so a
                // mapped coordinate reaches at most about 502 million and fits in an int.
                const point p = {(int)rng.range(-500000000, 500000000), (int)rng.range(-500000000, 500000000)};
                const point w = l2w(p, &t);
                const point m = model_l2w(p, t);
                ASSERT_EQ(w.x, m.x);
                ASSERT_EQ(w.y, m.y);
                point back = w;
                mat__trans_world2local_p(&back, &t);
                ASSERT_EQ(back.x, p.x) << angle << " " << mirror;
                ASSERT_EQ(back.y, p.y) << angle << " " << mirror;
            }
        }
    }
}

TEST(TransMap, SecondConventionMirrorsFirst)
{
    for (int angle = 0; angle < 4; angle++) {
        // The origin (77, 88) is nonzero so that a mapping which used it would miss the expected
        // point, whose transform has origin (0, 0).
        const trans t = make_trans(77, 88, 1000, -2000, angle, 1);
        point p = {123, -456};
        mat__trans_356_local2world_p(&p, &t);
        /* Mirror first, then turn, no origin. */
        trans plain = make_trans(0, 0, 1000, -2000, angle, 0);
        // The mirror is applied by hand by negating x, so the plain transform only turns and
        // shifts. For angle 1, (-123, -456) turns to (-456, 123) and ends at (544, -1877).
        const point q = l2w({-123, -456}, &plain);
        EXPECT_EQ(p.x, q.x) << angle;
        EXPECT_EQ(p.y, q.y) << angle;
    }
}

TEST(TransMap, BadAngle)
{
    // Angle 7 is neither a quarter turn nor the free marker -1. The nonzero offset matters: if the
    // function went on after the failed check, the point would move by 10 and the comparisons
    // below would notice.
    trans t = make_trans(0, 0, 10, 10, 7, 1);
    point p = {5, 6};
    // The call still returns 0 for a bad angle, so a caller can't learn of it from the status. The
    // reported check is the only sign, and the point keeps its old value.
    auto checks = checks_of([&] { EXPECT_EQ(mat__trans_local2world_p(&p, &t), 0); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "trans->angle & 0");
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 6);
    checks = checks_of([&] { mat__trans_world2local_p(&p, &t); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(p.x, 5);
    /* The second convention has mirrored x before it finds the angle. */
    checks = checks_of([&] { mat__trans_356_local2world_p(&p, &t); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "trans->angle & 0");
    EXPECT_EQ(p.x, -5);
    EXPECT_EQ(p.y, 6);
    limits lim = make_limits(0, 0, 1, 1);
    // One check is expected for the whole box, not one per corner, and the box has to come back
    // unchanged.
    checks = checks_of([&] { mat__trans_limits_local2world(&lim, &t); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(limits_eq(lim, make_limits(0, 0, 1, 1)));
}

TEST(TransMap, Limits)
{
    test_rng rng(5);
    for (int angle = 0; angle < 4; angle++) {
        for (int mirror = 0; mirror < 2; mirror++) {
            const trans t = make_trans(10, -20, 300, 400, angle, mirror);
            limits lim = make_limits(-7, 3, 50, 90);
            // The expected box starts inverted, with each minimum above its maximum, so the first
            // corner added sets all four sides. Mapping the corners one by one through l2w gives a
            // result that doesn't depend on the box function's own logic.
            limits expect = make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX);
            const point corners[4] = {{-7, 3}, {50, 3}, {-7, 90}, {50, 90}};
            for (const point &c : corners) {
                const point w = l2w(c, &t);
                ASSERT_EQ(mat__trans_expand_limits_p(&expect, &w), 0);
            }
            // A turn or mirror can put the old minimum at the maximum, so the sides have to be
            // sorted again after mapping. For quarter turns the inverse below restores the box
            // exactly.
            mat__trans_limits_local2world(&lim, &t);
            EXPECT_TRUE(limits_eq(lim, expect)) << limits_str(lim) << " " << limits_str(expect);
            mat__trans_limits_world2local(&lim, &t);
            EXPECT_TRUE(limits_eq(lim, make_limits(-7, 3, 50, 90))) << limits_str(lim);
        }
    }
    /* A free angle takes all four corners. */
    const trans f = make_free(0, 0, 0, 0, 45.0, 0);
    // The corners map to (0, 0), (70, -70), (70, 70) and (141, 0) after truncation, so x runs from
    // 0 to 141 and y from -70 to 70. Mapping only the minimum and maximum corners would lose the y
    // extent.
    limits lim = make_limits(0, 0, 100, 100);
    mat__trans_limits_local2world(&lim, &f);
    EXPECT_TRUE(limits_eq(lim, make_limits(0, -70, 141, 70))) << limits_str(lim);

    /* Empty box and null transform stay. */
    limits empty = make_limits(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX);
    const trans t = make_trans(1, 2, 3, 4, 1, 1);
    mat__trans_limits_local2world(&empty, &t);
    EXPECT_EQ(empty.x_min, INT_MAX);
    EXPECT_EQ(empty.x_max, -INT_MAX);
    limits l2 = make_limits(1, 2, 3, 4);
    mat__trans_limits_local2world(&l2, nullptr);
    EXPECT_TRUE(limits_eq(l2, make_limits(1, 2, 3, 4)));

    /* By centre: half sizes kept (not exchanged), an odd extent shrinks. */
    const trans q = make_trans(0, 0, 0, 0, 1, 0);
    // The extents 11 and 4 have integer halves 5 and 2, and the centre (5, 2) maps to (2, -5). The
    // result spans -3 to 7 in x and -7 to -3 in y: width 10 instead of 11, and still the wider
    // side although the turn is a quarter.
    limits bc = make_limits(0, 0, 11, 4);
    mat__trans_limits_local2world_by_center(&bc, &q);
    EXPECT_EQ(bc.x_max - bc.x_min, 10);
    EXPECT_EQ(bc.y_max - bc.y_min, 4);
    const point c = l2w({5, 2}, &q);
    EXPECT_EQ((bc.x_min + bc.x_max) / 2, c.x);
    EXPECT_EQ((bc.y_min + bc.y_max) / 2, c.y);
}

/* ---------------------------------------------------------------------
 * Building and composing
 * --------------------------------------------------------------------- */

TEST(TransBuild, SetAngle)
{
    trans t = make_trans(0, 0, 0, 0, 0, 0);
    t.rad = 9.0; /* stale doubles stay for quarter turns */
    // The distance to a quarter turn is measured around the circle: 359.95 is 0.05 from 360,
    // within the tolerance of 0.1, and 360 is stored as 0. The marker 9.0 in rad shows that the
    // doubles aren't written on this path.
    mat__trans_set_angle2(&t, 359.95, 0.1);
    EXPECT_EQ(t.angle, 0);
    EXPECT_EQ(t.rad, 9.0);
    // Angles outside one turn are reduced first: -90 becomes 270, which is three quarter turns,
    // and 450 becomes 90, which is one.
    mat__trans_set_angle2(&t, -90.0, 0.0);
    EXPECT_EQ(t.angle, 3);
    mat__trans_set_angle2(&t, 450.0, 0.0);
    EXPECT_EQ(t.angle, 1);
    mat__trans_set_angle2(&t, 45.0, 0.1);
    EXPECT_EQ(t.angle, -1);
    EXPECT_DOUBLE_EQ(t.rad, M_PI / 4);
    EXPECT_DOUBLE_EQ(t.sin_fi, sin(M_PI / 4));
    EXPECT_DOUBLE_EQ(t.cos_fi, cos(M_PI / 4));
    // 90.2 is 0.2 away from a quarter turn, more than the tolerance of 0.1, so it has to stay a
    // free angle.
    mat__trans_set_angle2(&t, 90.2, 0.1);
    EXPECT_EQ(t.angle, -1);

    // With the mirror set, mat__trans_set_angle stores the opposite sense, so 90 degrees becomes
    // 270 and angle 3. The mirror field must therefore be set before this call; setting it
    // afterwards would leave the angle in the wrong sense.
    trans m = make_trans(0, 0, 0, 0, 0, 1);
    mat__trans_set_angle(&m, 90.0);
    EXPECT_EQ(m.angle, 3);
    m.mirror = 0;
    mat__trans_set_angle(&m, 90.05);
    EXPECT_EQ(m.angle, 1);

    EXPECT_DOUBLE_EQ(mat__trans_mod_rot(-30.0), 330.0);
    EXPECT_DOUBLE_EQ(mat__trans_mod_rot(725.0), 5.0);
    // The reverse of an angle is 360 minus it, reduced to one turn, so the reverse of 0 is 0 and
    // not 360.
    EXPECT_DOUBLE_EQ(mat__trans_rev_rot(30.0), 330.0);
    EXPECT_DOUBLE_EQ(mat__trans_rev_rot(0.0), 0.0);

    // The check compares the address with 1000 instead of with null, so very small addresses are
    // rejected as well.
    auto checks = checks_of([&] { mat__trans_set_angle2(nullptr, 1.0, 0.1); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(tr) > 1000)");
}

// Inverting swaps origin and offset, because the inverse starts where the transform ended. The
// expected angle depends on the mirror, and the round trips below confirm the stored fields by
// their effect on points.
TEST(TransBuild, Reverse)
{
    trans t = make_trans(1, 2, 3, 4, 1, 0);
    t.flag = 5;
    trans r;
    // The output record is uninitialised here, so the function has to write each field that is
    // read afterwards. The flag isn't carried over: 5 in the input becomes 0.
    mat__trans_reverse(&t, &r);
    EXPECT_EQ(r.angle, 3);
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(r.org_x, 3);
    EXPECT_EQ(r.org_y, 4);
    EXPECT_EQ(r.off_x, 1);
    EXPECT_EQ(r.off_y, 2);
    // A turn followed by a mirror is its own inverse, so angle 1 stays 1 here, while without the
    // mirror it became 3.
    t.mirror = 1;
    mat__trans_reverse(&t, &r);
    EXPECT_EQ(r.angle, 1);
    EXPECT_EQ(r.mirror, 1);

    /* In place; the inverse undoes the transform exactly for quarter turns. */
    test_rng rng(3);
    for (int angle = 0; angle < 4; angle++) {
        for (int mirror = 0; mirror < 2; mirror++) {
            trans a = make_trans(11, -3, 1000, 2000, angle, mirror);
            trans inv = a;
            // Input and output are the same record, so the function must read origin and offset
            // before it overwrites either of them.
            mat__trans_reverse(&inv, &inv);
            for (int i = 0; i < 100; i++) {
                const point p = {(int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000)};
                const point back = l2w(l2w(p, &a), &inv);
                ASSERT_EQ(back.x, p.x);
                ASSERT_EQ(back.y, p.y);
            }
        }
    }
    /* Free angles, with and without mirror, within one unit per axis and
     * step (two steps). */
    for (int mirror = 0; mirror < 2; mirror++) {
        trans a = make_free(11, -3, 1000, 2000, 33.0, mirror);
        trans inv;
        mat__trans_reverse(&a, &inv);
        if (!mirror) {
            // Without a mirror the free angle is reversed as a full turn minus rad. The sine
            // changes sign with it, and all the doubles have to follow, since the mapping needs
            // them to agree. With the mirror the angle and sine stay as they are.
            EXPECT_DOUBLE_EQ(inv.rad, 2 * M_PI - a.rad);
            EXPECT_DOUBLE_EQ(inv.sin_fi, -a.sin_fi);
        } else {
            EXPECT_DOUBLE_EQ(inv.rad, a.rad);
            EXPECT_DOUBLE_EQ(inv.sin_fi, a.sin_fi);
        }
        for (int i = 0; i < 100; i++) {
            const point p = {(int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000)};
            const point back = l2w(l2w(p, &a), &inv);
            ASSERT_LE(abs(back.x - p.x), 2);
            ASSERT_LE(abs(back.y - p.y), 2);
        }
    }
}

TEST(TransBuild, AddPartValues)
{
    /* Adding to an all-zero record copies exactly. */
    trans zero = make_trans(0, 0, 0, 0, 0, 0);
    // The mirror value 3 and the flag 9 are deliberate: the byte comparison fails if copying
    // normalises the mirror to 1, drops the flag or recomputes a double.
    trans t = make_free(1, 2, 3, 4, 20.0, 3);
    t.flag = 9;
    mat__trans_add(&zero, &t);
    EXPECT_EQ(memcmp(&zero, &t, sizeof t), 0);

    // The offset of 1 keeps the target from being all zero, so this goes through real composition
    // and not the copy above. Three plus two quarter turns is five, which wraps to 1.
    trans a = make_trans(0, 0, 1, 0, 3, 0);
    const trans b = make_trans(0, 0, 0, 0, 2, 0);
    mat__trans_add(&a, &b);
    EXPECT_EQ(a.angle, 1);

    // 350 plus 20 degrees is 370, and the sum has to be reduced to one turn, so rad holds 10
    // degrees.
    trans f1 = make_free(0, 0, 1, 0, 350.0, 0);
    const trans f2 = make_free(0, 0, 0, 0, 20.0, 0);
    mat__trans_add(&f1, &f2);
    EXPECT_EQ(f1.angle, -1);
    EXPECT_NEAR(f1.rad, 10.0 * M_PI / 180.0, 1e-12);

    /* A composed free angle on a quarter turn stays free. */
    trans f3 = make_free(0, 0, 1, 0, 45.0, 0);
    const trans f4 = make_free(0, 0, 0, 0, 45.0, 0);
    mat__trans_add(&f3, &f4);
    EXPECT_EQ(f3.angle, -1);
    EXPECT_NEAR(f3.rad, M_PI / 2, 1e-12);

    /* Flags XOR, mirrors normalised. */
    trans m1 = make_trans(0, 0, 5, 0, 1, 4);
    m1.flag = 3;
    trans m2 = make_trans(0, 0, 0, 0, 1, 2);
    m2.flag = 1;
    mat__trans_add(&m1, &m2);
    EXPECT_EQ(m1.mirror, 0);
    EXPECT_EQ(m1.flag, 2);
    EXPECT_EQ(m1.angle, 0);

    /* A null t leaves t1; a null t1 is an internal check. */
    trans keep = make_trans(1, 1, 1, 1, 1, 1);
    mat__trans_add(&keep, nullptr);
    mat__trans_sub(&keep, nullptr);
    EXPECT_EQ(keep.angle, 1);
    auto checks = checks_of([&] { mat__trans_add(nullptr, &keep); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(t1) > 1000)");
}

// Runs through each pair of quarter turns and mirror states, 64 cases, against a formula written
// out here, then checks that an out-of-range angle changes nothing.
TEST(TransBuild, AngMirror)
{
    for (int a1 = 0; a1 < 4; a1++)
        for (int m1 = 0; m1 < 2; m1++)
            for (int a2 = 0; a2 < 4; a2++)
                for (int m2 = 0; m2 < 2; m2++) {
                    int a = a1, m = m1;
                    mat__trans_add_ang_mirror(&a, &m, a2, m2);
                    // A mirror in the first transform reverses the sense of the turn that follows,
                    // so ang2 is subtracted instead of added. The extra + 4 handles negative
                    // remainders: 0 - 3 gives -3 in C++, and -3 + 4 is 1.
                    EXPECT_EQ(a, m1 ? ((a1 - a2) % 4 + 4) % 4 : (a1 + a2) % 4);
                    EXPECT_EQ(m, m1 ^ m2);
                }
    int a = 2, m = 0;
    // The second angle 4 is just past the allowed range. It isn't wrapped to 0: the check is
    // reported, and both the angle and the mirror keep their values.
    auto checks = checks_of([&] { mat__trans_add_ang_mirror(&a, &m, 4, 0); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "*ang1_p >= 0 && *ang1_p <= 3 && ang2 >= 0 && ang2 <= 3");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(m, 0);
}

// Holds a point between two mappings without rounding it to integers, so exact_l2w can be chained
// and the error of the integer functions measured against the result.
struct exact_pt {
    long double x, y;
};

/* Local to world without truncation. */
exact_pt exact_l2w(exact_pt p, const trans &t)
{
    // Works from rad instead of the stored sin_fi and cos_fi, so it doesn't repeat their double
    // rounding. Quarter turns use the same formula with a multiple of pi / 2, which leaves errors
    // far below the tolerances used with it.
    const long double r = t.angle == -1 ? (long double)t.rad : t.angle * (M_PIl / 2);
    const long double x = p.x - t.org_x, y = p.y - t.org_y;
    long double rx = x * cosl(r) + y * sinl(r);
    const long double ry = y * cosl(r) - x * sinl(r);
    if (t.mirror)
        rx = -rx;
    return exact_pt{rx + t.off_x, ry + t.off_y};
}

/* Composite of t1 then t against applying the two in turn. */
TEST(TransBuild, AddEqualsSequentialApplication)
{
    test_rng rng(77);
    int free_cases = 0;
    for (int i = 0; i < 10000; i++) {
        const bool use_free = (i % 2) == 1;
        // Each value is drawn in its own initialiser, which fixes the order of the draws. At most
        // one draw then sits inside the final call, so the same seed gives the same transforms.
        auto random_trans = [&](bool free_angle) {
            const int org_x = (int)rng.range(-100000, 100000), org_y = (int)rng.range(-100000, 100000);
            const int off_x = (int)rng.range(-100000, 100000), off_y = (int)rng.range(-100000, 100000);
            const int mirror = (int)(rng.next() % 2);
            if (free_angle)
                return make_free(org_x, org_y, off_x, off_y, rng.unit() * 360.0, mirror);
            return make_trans(org_x, org_y, off_x, off_y, (int)(rng.next() % 4), mirror);
        };
        // In a free case t is always free, while t1 is free only about half the time, so a quarter
        // turn followed by a free angle is covered too. In the other cases both are quarter turns.
        trans t1 = random_trans(use_free && (rng.next() & 1));
        const trans t = random_trans(use_free);
        const point p = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
        const point seq = l2w(l2w(p, &t1), &t);
        // mat__trans_add writes into its first argument, so the sum is built in a copy; t1 is
        // needed unchanged for the subtraction check further down.
        trans comp = t1;
        mat__trans_add(&comp, &t);
        const point one = l2w(p, &comp);
        if (!use_free) {
            ASSERT_EQ(one.x, seq.x) << i;
            ASSERT_EQ(one.y, seq.y) << i;
            // Two quarter turns must compose to a quarter turn. A result of -1 would push later
            // mappings onto the truncating path and lose exactness.
            ASSERT_GE(comp.angle, 0);
        } else {
            /* Each free-angle map truncates toward zero: the composite
             * truncates its offset and the point once each, so it lies
             * within 2 units of the exact composition; applying the two
             * in turn adds the first truncation, turned, to the second,
             * and may differ from the composite by up to 3. */
            free_cases++;
            const exact_pt ex = exact_l2w(exact_l2w(exact_pt{(long double)p.x, (long double)p.y}, t1), t);
            ASSERT_LT(fabsl(one.x - ex.x), 2.0L) << i;
            ASSERT_LT(fabsl(one.y - ex.y), 2.0L) << i;
            ASSERT_LE(abs(one.x - seq.x), 3) << i;
            ASSERT_LE(abs(one.y - seq.y), 3) << i;
        }
        /* sub undoes add on the same point (t1 then t then t's inverse). */
        if (!use_free) {
            trans back = comp;
            // Subtracting t from the composite has to leave a transform that maps like t1. Mapped
            // points are compared, not fields, because different origins and offsets can describe
            // the same mapping.
            mat__trans_sub(&back, &t);
            const point q = l2w(p, &back);
            const point want = l2w(p, &t1);
            ASSERT_EQ(q.x, want.x) << i;
            ASSERT_EQ(q.y, want.y) << i;
        }
    }
    // Each odd i takes the free branch, so 5000 of 10000 confirms that the tolerance checks really
    // ran.
    EXPECT_EQ(free_cases, 5000);
}

/* ---------------------------------------------------------------------
 * Rotation by sine and cosine
 * --------------------------------------------------------------------- */

TEST(TransRotate, Point)
{
    const point c0 = {0, 0};
    point out;
    const point p = {10, 0};
    // The sine comes before the cosine in the argument list. With sine 1 and cosine 0 this is the
    // clockwise quarter turn used elsewhere, taking (10, 0) to (0, -10).
    ASSERT_EQ(mat__trans_rotate_point(&p, &c0, 1.0, 0.0, &out), 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, -10);

    int st = 0;
    // Sine 1 and cosine 1 have squares adding up to 2, which isn't within 0.000001 of 1, so the
    // pair is refused as no rotation.
    auto checks = checks_of([&] { st = mat__trans_rotate_point(&p, &c0, 1.0, 1.0, &out); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "fabs(sin_fi * sin_fi + cos_fi * cos_fi - 1.0) < 0.000001");
    /* The unit test comes before the pointer checks. */
    checks = checks_of([&] { st = mat__trans_rotate_point(nullptr, nullptr, 1.0, 1.0, nullptr); });
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "fabs(sin_fi * sin_fi + cos_fi * cos_fi - 1.0) < 0.000001");
    checks = checks_of([&] { st = mat__trans_rotate_point(&p, &c0, 0.0, 1.0, nullptr); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(out) > 1000)");

    /* Leaving the int range. */
    const point far = {2000000000, 2000000000};
    const double s45 = sqrt(0.5);
    checks = checks_of([&] { st = mat__trans_rotate_point(&far, &c0, -s45, s45, &out); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((new_x)>0 ? (new_x) : -(new_x)) < 0x7fffffff && "
                         "((new_y)>0 ? (new_y) : -(new_y)) < 0x7fffffff");

    /* Rounded half away from zero about a centre. */
    const point c = {100, 100};
    const point q = {110, 100};
    // The exact y is 92.93, which rounds to 93; truncation, as the free-angle point mapping does,
    // would give 92.
    ASSERT_EQ(mat__trans_rotate_point(&q, &c, s45, s45, &out), 0);
    EXPECT_EQ(out.x, 107); /* 100 + 7.07 */
    EXPECT_EQ(out.y, 93);  /* 100 - 7.07 */
}

TEST(TransRotate, SegCurveParams)
{
    const point c = {0, 0};
    mat_seg seg = {{10, 0}, {0, 20}};
    // Source and target are the same segment, so each end has to be computed before its old
    // coordinates are overwritten. The ends map as (10, 0) to (0, -10) and (0, 20) to (20, 0).
    ASSERT_EQ(mat__trans_rotate_seg(&seg, &c, 1.0, 0.0, &seg), 0); /* in place */
    EXPECT_EQ(seg.ps.x, 0);
    EXPECT_EQ(seg.ps.y, -10);
    EXPECT_EQ(seg.pe.x, 20);
    EXPECT_EQ(seg.pe.y, 0);

    mat_curve cv = make_curve(10, 0, 0, 10, 0, 0, 1);
    cv.flags |= MAT_CURVE_CONVEXITY_BIT;
    const point c2 = {5, 5};
    // Sine 0 and cosine -1 make a half turn about (5, 5), which takes (x, y) to (10 - x, 10 - y).
    // A rotation doesn't reverse the sense of an arc, so the clockwise bit stays, along with the
    // convexity bit.
    ASSERT_EQ(mat_trans_rotate_curve(&cv, &c2, 0.0, -1.0, &cv), 0);
    EXPECT_EQ(cv.ps.x, 0);
    EXPECT_EQ(cv.ps.y, 10);
    EXPECT_EQ(cv.pe.x, 10);
    EXPECT_EQ(cv.pe.y, 0);
    EXPECT_EQ(cv.pc.x, 10);
    EXPECT_EQ(cv.pc.y, 10);
    EXPECT_EQ(cv.flags, MAT_CURVE_CW_BIT | MAT_CURVE_CONVEXITY_BIT);

    double s, co, len;
    // The sine is dx / length and the cosine is dy / length, so the angle is measured from the +y
    // axis. For (3, 4) that gives 0.6 and 0.8, the opposite of the usual angle from +x.
    ASSERT_EQ(mat__trans_get_params(&s, &co, &len, 0, 0, 3, 4), 0);
    EXPECT_DOUBLE_EQ(s, 0.6);
    EXPECT_DOUBLE_EQ(co, 0.8);
    EXPECT_DOUBLE_EQ(len, 5.0);
    // Two equal points have no direction. The call still succeeds and falls back to sine 0 and
    // cosine 1, the identity turn, instead of dividing by a zero length.
    ASSERT_EQ(mat__trans_get_params(&s, &co, &len, 1, 1, 1, 1), 0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(co, 1.0);

    /* A point given in the frame whose +y runs from p1 to p2 goes back to
     * the world: (0, 5) in the frame of (0,0)->(3,4) is (3, 4). */
    ASSERT_EQ(mat__trans_get_params(&s, &co, &len, 0, 0, 3, 4), 0);
    double x = 0, y = 5;
    // The coordinates are replaced in place: x = 0 * 0.8 + 5 * 0.6 = 3 and y = 5 * 0.8 - 0 * 0.6 =
    // 4.
    ASSERT_EQ(mat__trans_coord_back(&x, &y, 0, 0, s, co), 0);
    EXPECT_NEAR(x, 3.0, 1e-12);
    EXPECT_NEAR(y, 4.0, 1e-12);

    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_get_params(&s, nullptr, &len, 0, 0, 1, 1); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(cos_p) > 1000)");
    checks = checks_of([&] { st = mat__trans_coord_back(&x, nullptr, 0, 0, 0, 1); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "((unsigned int)(y) > 1000)");
}

/* ---------------------------------------------------------------------
 * Shape mappings
 * --------------------------------------------------------------------- */

TEST(TransShape, KeepsKinds)
{
    // The quarter turn, mirror and offset together take (x, y) to (100 - y, -x). The expected
    // coordinates of the curve, line and polygon below follow from this one formula.
    const trans t = make_trans(0, 0, 100, 0, 1, 1);
    shape s = make_shape(MAT_SHAPE_CURVE);
    s.s.curve = make_curve(10, 0, 0, 10, 0, 0, 0);
    ASSERT_EQ(mat__trans_shape2(&s, &t), 0);
    EXPECT_EQ(s.type, MAT_SHAPE_CURVE);
    EXPECT_EQ(MAT_CURVE_GET_CW(s.s.curve.flags), 1); /* toggled by the mirror */
    EXPECT_EQ(s.s.curve.ps.x, 100);                  /* (10,0) -> (0,-10) -> (0,-10) + off */
    EXPECT_EQ(s.s.curve.ps.y, -10);
    EXPECT_EQ(s.s.curve.pc.x, 100);

    shape a = make_shape(MAT_SHAPE_ARC);
    a.s.arc.ps = {1, 2};
    a.s.arc.pe = {1, 2};
    a.s.arc.pc = {0, 0};
    // The mirror has to clear the clockwise bit without touching the convexity bit, so the flag
    // can't be rewritten as a whole. The packed width and cap in w don't change under a placement.
    a.s.arc.flags = MAT_CURVE_CW_BIT | MAT_CURVE_CONVEXITY_BIT;
    a.s.arc.w = MAT_W_MAKE(7, 1);
    ASSERT_EQ(mat__trans_shape2(&a, &t), 0);
    EXPECT_EQ(a.s.arc.flags, MAT_CURVE_CONVEXITY_BIT);
    EXPECT_EQ(a.s.arc.w, MAT_W_MAKE(7, 1));

    shape l = make_shape(MAT_SHAPE_LINE);
    l.s.line.seg = {{0, 0}, {10, 0}};
    l.s.line.w = MAT_W_MAKE(3, 0);
    ASSERT_EQ(mat__trans_shape2(&l, &t), 0);
    EXPECT_EQ(l.type, MAT_SHAPE_LINE);
    EXPECT_EQ(l.s.line.seg.pe.x, 100);
    EXPECT_EQ(l.s.line.seg.pe.y, -10);
    EXPECT_EQ(l.s.line.w, MAT_W_MAKE(3, 0));

    point pts[3] = {{1, 0}, {0, 1}, {-1, 0}};
    shape poly = make_shape(MAT_SHAPE_POLY);
    poly.s.poly.p = pts;
    poly.s.poly.num_p = 3;
    // The shape only points to the array, so the caller's pts are changed in place and the test
    // reads them directly. A caller who still needs the local points has to copy them first.
    ASSERT_EQ(mat__trans_shape2(&poly, &t), 0);
    EXPECT_EQ(pts[0].x, 100);
    EXPECT_EQ(pts[0].y, -1);
    EXPECT_EQ(pts[1].x, 99);
    EXPECT_EQ(pts[1].y, 0);

    /* SQUARE under a quarter turn stays a SQUARE (through mat__trans_shape3). */
    shape sq = make_shape(MAT_SHAPE_SQUARE);
    sq.s.square.pc = {10, 20};
    sq.s.square.r = 5;
    const trans q = make_trans(0, 0, 0, 0, 1, 0);
    // Only the centre moves, from (10, 20) to (20, -10). The square is symmetric about it, so r is
    // still right after a quarter turn.
    ASSERT_EQ(mat__trans_shape2(&sq, &q), 0);
    EXPECT_EQ(sq.type, MAT_SHAPE_SQUARE);
    EXPECT_EQ(sq.s.square.pc.x, 20);
    EXPECT_EQ(sq.s.square.pc.y, -10);
    EXPECT_EQ(sq.s.square.r, 5);

    /* A null transform is the identity. */
    shape pt = make_shape(MAT_SHAPE_POINT);
    pt.s.point = {4, 5};
    ASSERT_EQ(mat__trans_shape2(&pt, nullptr), 0);
    EXPECT_EQ(pt.s.point.x, 4);
}

TEST(TransShape, SurfaceShapes)
{
    const trans q = make_trans(0, 0, 10, 10, 1, 0);
    shape c = make_shape(MAT_SHAPE_CIRCLE);
    c.s.circle.pc = {5, 0};
    c.s.circle.r = 3;
    ASSERT_EQ(mat__trans_shape(&c, &q), 0);
    EXPECT_EQ(c.type, MAT_SHAPE_CIRCLE);
    EXPECT_EQ(c.s.circle.pc.x, 10);
    EXPECT_EQ(c.s.circle.pc.y, 5);

    shape r = make_shape(MAT_SHAPE_RECT);
    r.s.rect.pll = {0, 0};
    r.s.rect.w = 40;
    r.s.rect.h = 10;
    // The turn takes the corner at the origin to (0, 0) and the far corner (40, 10) to (10, -40).
    // The lower left is therefore (0, -40), or (10, -30) with the offset, and width and height
    // change places.
    ASSERT_EQ(mat__trans_shape(&r, &q), 0);
    EXPECT_EQ(r.type, MAT_SHAPE_RECT);
    EXPECT_EQ(r.s.rect.pll.x, 10);
    EXPECT_EQ(r.s.rect.pll.y, -30);
    EXPECT_EQ(r.s.rect.w, 10);
    EXPECT_EQ(r.s.rect.h, 40);

    /* Null transform: all zeros. */
    ASSERT_EQ(mat__trans_shape(&r, nullptr), 0);
    EXPECT_EQ(r.s.rect.w, 10);

    // mat__trans_shape refuses these kinds with an error status and a single check, whereas
    // mat__trans_shape2 above maps a curve and a polygon in place. The two entry points aren't
    // interchangeable.
    const int refused[] = {MAT_SHAPE_POINT, MAT_SHAPE_SEG, MAT_SHAPE_CURVE, MAT_SHAPE_POLY,
                           MAT_SHAPE_NULL};
    for (int type : refused) {
        shape s = make_shape(type);
        int st = 0;
        auto checks = checks_of([&] { st = mat__trans_shape(&s, &q); });
        EXPECT_EQ(st, MAT_TRANS_ERR_ARG) << type;
        ASSERT_EQ(checks.size(), 1u) << type;
        EXPECT_EQ(checks[0], "shape->type == 512");
    }
}

/* Long-double model of the placement: world -> local (the inverse). */
struct LMap {
    long double c, s; /* clockwise turn */
    int mirror;
    long double ox, oy, fx, fy;
    explicit LMap(const trans &t)
    {
        const long double a = t.angle == -1 ? (long double)t.rad : t.angle * 1.57079632679489661923132169163975144L;
        c = cosl(a);
        s = sinl(a);
        // The cosine of a rounded pi / 2 isn't quite zero, and at large coordinates that would add
        // an error, so quarter turns take whole numbers from the tables. The test on the angle
        // also keeps -1 from being used as an index.
        if (t.angle >= 0) { /* exact quarter turns */
            static const int cq[4] = {1, 0, -1, 0}, sq[4] = {0, 1, 0, -1};
            c = cq[t.angle];
            s = sq[t.angle];
        }
        mirror = t.mirror != 0;
        ox = t.org_x;
        oy = t.org_y;
        fx = t.off_x;
        fy = t.off_y;
    }
    void to_local(long double wx, long double wy, long double *lx, long double *ly) const
    {
        // The steps run backwards: offset, mirror, turn, origin. With angle 1 and no mirror,
        // origin or offset, (20, -10) gives x = 10 and y = 20, the point from which PartValues
        // started.
        long double x = wx - fx, y = wy - fy;
        if (mirror)
            x = -x;
        /* undo (x, y) -> (x c + y s, y c - x s) */
        *lx = x * c - y * s + ox;
        *ly = x * s + y * c + oy;
    }
};

/* Distance from a local point to the boundary of the shape's area. */
long double boundary_dist(const shape &sh, long double x, long double y)
{
    auto box_dist = [&](long double x0, long double y0, long double x1, long double y1) {
        long double d = dist_to_seg(x, y, x0, y0, x1, y0);
        d = fminl(d, dist_to_seg(x, y, x1, y0, x1, y1));
        d = fminl(d, dist_to_seg(x, y, x1, y1, x0, y1));
        return fminl(d, dist_to_seg(x, y, x0, y1, x0, y0));
    };
    switch (sh.type) {
    case MAT_SHAPE_SQUARE: {
        const mat_square &q = sh.s.square;
        return box_dist(q.pc.x - q.r, q.pc.y - q.r, q.pc.x + q.r, q.pc.y + q.r);
    }
    case MAT_SHAPE_RECT: {
        const mat_rect &q = sh.s.rect;
        // The corner is converted before width or height is added, so the far side is computed
        // outside the int range limits.
        return box_dist(q.pll.x, q.pll.y, (long double)q.pll.x + q.w, (long double)q.pll.y + q.h);
    }
    case MAT_SHAPE_LINE: {
        const mat_line &l = sh.s.line;
        const long double r = MAT_W_GET_R(l.w);
        // With round ends the outline is the set of points at distance r from the centre line, so
        // the difference from r is already the distance to the outline, inside and outside.
        if (MAT_W_GET_CAP(l.w) == MAT_CAP_ROUND)
            return fabsl(dist_to_seg(x, y, l.seg.ps.x, l.seg.ps.y, l.seg.pe.x, l.seg.pe.y) - r);
        const long double dx = (long double)l.seg.pe.x - l.seg.ps.x, dy = (long double)l.seg.pe.y - l.seg.ps.y;
        // Flat ends reach r beyond each end point. For (0, 0) to (10, 0) with r = 2 the outline is
        // the rectangle from -2 to 12 in x and -2 to 2 in y. The direction is divided by the
        // length, so this branch needs two different end points.
        const long double len = hypotl(dx, dy), ux = dx / len, uy = dy / len;
        const long double ax = l.seg.ps.x - r * ux, ay = l.seg.ps.y - r * uy;
        const long double bx = l.seg.pe.x + r * ux, by = l.seg.pe.y + r * uy;
        const long double nx = -uy * r, ny = ux * r;
        long double d = dist_to_seg(x, y, ax + nx, ay + ny, bx + nx, by + ny);
        d = fminl(d, dist_to_seg(x, y, bx + nx, by + ny, bx - nx, by - ny));
        d = fminl(d, dist_to_seg(x, y, bx - nx, by - ny, ax - nx, ay - ny));
        return fminl(d, dist_to_seg(x, y, ax - nx, ay - ny, ax + nx, ay + ny));
    }
    case MAT_SHAPE_ARC: {
        const mat_arc &a = sh.s.arc;
        const long double r = MAT_W_GET_R(a.w);
        const mat_curve cv = {a.ps, a.pe, a.pc, a.flags};
        // The radius comes from the start point alone; the end point was rounded separately and
        // may lie at a slightly different distance from the centre.
        const long double R = hypotl((long double)a.ps.x - a.pc.x, (long double)a.ps.y - a.pc.y);
        const long double a0 = atan2l((long double)a.ps.y - a.pc.y, (long double)a.ps.x - a.pc.x);
        const long double sw = arc_sweep(cv);
        if (MAT_W_GET_CAP(a.w) == MAT_CAP_ROUND)
            return fabsl(dist_to_arc(x, y, a.pc.x, a.pc.y, R, a0, sw) - r);
        /* flat ends: outer and inner arcs and the two ends across */
        long double d = dist_to_arc(x, y, a.pc.x, a.pc.y, R + r, a0, sw);
        d = fminl(d, dist_to_arc(x, y, a.pc.x, a.pc.y, R - r, a0, sw));
        for (long double ang : {a0, a0 + sw})
            d = fminl(d, dist_to_seg(x, y, a.pc.x + (R - r) * cosl(ang), a.pc.y + (R - r) * sinl(ang),
                                     a.pc.x + (R + r) * cosl(ang), a.pc.y + (R + r) * sinl(ang)));
        return d;
    }
    default:
        // The huge value makes the tolerance check in the caller fail for a shape kind without a
        // case here, so a new kind can't pass unnoticed.
        return 1e30L;
    }
}

// Areas by formula, using the same outline rules as boundary_dist; if the treatment of ends
// changes in one, it must change in the other. The result refers to the local shape, which is
// enough because turns, mirrors and shifts keep areas.
long double closed_area(const shape &sh)
{
    const long double pi = 3.14159265358979323846264338327950288L;
    switch (sh.type) {
    case MAT_SHAPE_SQUARE:
        return 4.0L * sh.s.square.r * sh.s.square.r;
    case MAT_SHAPE_RECT:
        return (long double)sh.s.rect.w * sh.s.rect.h;
    case MAT_SHAPE_LINE: {
        const long double r = MAT_W_GET_R(sh.s.line.w);
        const long double len = hypotl((long double)sh.s.line.seg.pe.x - sh.s.line.seg.ps.x,
                                       (long double)sh.s.line.seg.pe.y - sh.s.line.seg.ps.y);
        // For length 10 and r = 2, round ends give 40 + 12.57 = 52.57, and flat ends, which
        // lengthen the stroke by r on both sides, give 14 * 4 = 56.
        return MAT_W_GET_CAP(sh.s.line.w) == MAT_CAP_ROUND ? 2 * r * len + pi * r * r : (len + 2 * r) * 2 * r;
    }
    case MAT_SHAPE_ARC: {
        const mat_arc &a = sh.s.arc;
        const long double r = MAT_W_GET_R(a.w);
        const mat_curve cv = {a.ps, a.pe, a.pc, a.flags};
        const long double R = hypotl((long double)a.ps.x - a.pc.x, (long double)a.ps.y - a.pc.y);
        // The ring sector between R - r and R + r has area sweep / 2 * ((R + r)^2 - (R - r)^2),
        // which reduces to 2 * sweep * R * r. The sweep is signed, hence the absolute value.
        const long double body = 2 * fabsl((long double)arc_sweep(cv)) * R * r;
        return MAT_W_GET_CAP(a.w) == MAT_CAP_ROUND ? body + pi * r * r : body;
    }
    default:
        return 0;
    }
}

TEST(TransShape, ShapesThatBecomeContours)
{
    /* LINE and ARC always, SQUARE and RECT under a free angle: the area of
     * the shape as a contour, mapped.  The contour's area is the shape's
     * and its vertices lie on the mapped shape's boundary. */
    test_rng rng(2024);
    {
        shape a = make_shape(MAT_SHAPE_ARC); /* the arc builder's list of the thread */
        a.s.arc = {{100000, 0}, {0, -100000}, {0, 0}, 0, MAT_W_MAKE(80000, MAT_CAP_ROUND)};
        ASSERT_EQ(mat__trans_shape(&a, nullptr), 0);
        mat__cont_free(a.s.cont);
    }
    // Taken after the warm-up arc above, because memory that the arc builder keeps for the thread
    // would otherwise look like a leak in the later comparisons.
    const int before = live_blocks();
    int counts[4] = {0};
    for (int k = 0; k < 800; k++) {
        const int kind = k % 4;
        trans t;
        // Squares and rectangles always get a free angle, since a quarter turn keeps their kind
        // and the check for a contour would fail. Lines and arcs become contours under either sort
        // of angle, so they get a mixture.
        const bool free_angle = kind >= 2 || rng.range(0, 2) == 0;
        const int ox = (int)rng.range(-100000, 100000), oy = (int)rng.range(-100000, 100000);
        const int fx = (int)rng.range(-1000000, 1000000), fy = (int)rng.range(-1000000, 1000000);
        const int mirror = (int)rng.range(0, 1);
        if (free_angle)
            t = make_free(ox, oy, fx, fy, rng.unit() * 360.0, mirror);
        else
            t = make_trans(ox, oy, fx, fy, (int)rng.range(0, 3), mirror);
        const point pc = {(int)rng.range(-500000, 500000), (int)rng.range(-500000, 500000)};
        shape sh = make_shape(MAT_SHAPE_LINE);
        const int cap = (int)rng.range(0, 1);
        if (kind == 0) {
            const point pe = {pc.x + (int)rng.range(-400000, 400000), pc.y + (int)rng.range(-400000, 400000)};
            sh.s.line.seg = {pc, pe};
            sh.s.line.w = MAT_W_MAKE((int)rng.range(1000, 50000), cap);
        } else if (kind == 1) {
            sh = make_shape(MAT_SHAPE_ARC);
            const double R = (double)rng.range(20000, 300000), a0 = rng.unit() * 2 * M_PI;
            // The sweep lies between 0.2 and 0.9 of a half turn, so the arc is neither nearly
            // empty nor able to close on itself. For a clockwise arc it is subtracted from the
            // start angle.
            const double sw = (0.2 + 0.7 * rng.unit()) * M_PI;
            const int cw = (int)rng.range(0, 1);
            const double a1 = a0 + (cw ? -sw : sw);
            sh.s.arc.ps = {pc.x + (int)lround(R * cos(a0)), pc.y + (int)lround(R * sin(a0))};
            sh.s.arc.pe = {pc.x + (int)lround(R * cos(a1)), pc.y + (int)lround(R * sin(a1))};
            sh.s.arc.pc = pc;
            sh.s.arc.flags = cw ? MAT_CURVE_CW_BIT : 0;
            // Half the chord is R * sin(sw / 2), so staying at 0.9 of it keeps the two round ends
            // from meeting, and R / 2 keeps the inner radius positive. At R = 20000 and a sweep of
            // 0.2 pi the limit is 5562, still above the lower bound of 1000.
            const int rmax = (int)std::min(0.9 * R * sin(sw / 2), R / 2);
            sh.s.arc.w = MAT_W_MAKE((int)rng.range(1000, rmax), cap);
        } else if (kind == 2) {
            sh = make_shape(MAT_SHAPE_SQUARE);
            sh.s.square = {pc, (int)rng.range(1000, 300000)};
        } else {
            sh = make_shape(MAT_SHAPE_RECT);
            sh.s.rect = {pc, (int)rng.range(1000, 600000), (int)rng.range(1000, 600000)};
        }
        // The call replaces the shape with a contour, so the original is saved for the distance
        // and area models. A plain copy is enough, because these four kinds hold their values
        // directly.
        const shape local = sh;
        // Kind and entry point are tied together, as both follow from k: arcs and rectangles go
        // through mat__trans_shape3, lines and squares through mat__trans_shape.
        ASSERT_EQ(k % 2 ? mat__trans_shape3(&sh, &t) : mat__trans_shape(&sh, &t), 0) << k;
        ASSERT_EQ(sh.type, MAT_SHAPE_CONT) << k;
        double area = 0;
        ASSERT_EQ(mat__cont_calc_area(sh.s.cont, &area), 0);
        const LMap m(t);
        double perimeter = 0;
        for (const mat_cont_struc *p : polys_of(sh.s.cont)) {
            EXPECT_TRUE(MAT_POLY_GET_ISLAND(p)) << k;
            for (const Edge &e : edges_of(p)) {
                long double lx, ly;
                // The vertices are taken back to the local frame instead of mapping the shape
                // forward, because a turned rectangle has no simple form in world coordinates. A
                // rigid placement doesn't change distances, so the tolerance holds in either
                // frame.
                m.to_local(e.ps.x, e.ps.y, &lx, &ly);
                /* the input's and the builders' rounding; a free angle
                 * also truncates (up to a unit on each axis) */
                const long double d = boundary_dist(local, lx, ly);
                EXPECT_LE(d, free_angle ? 2.0L + 1.4143L : 2.0L) << "case " << k << " kind " << kind;
                perimeter += hypot((double)e.pe.x - e.ps.x, (double)e.pe.y - e.ps.y);
            }
        }
        /* every point moved by at most 1.5 units (rounding, truncation) */
        EXPECT_NEAR(area, (double)closed_area(local), 1.5 * 1.6 * perimeter + 10) << "case " << k << " kind " << kind;
        counts[kind]++;
        mat__cont_free(sh.s.cont);
    }
    for (int kind = 0; kind < 4; kind++)
        EXPECT_GT(counts[kind], 100);

    /* A CONT: a mapped copy; shape3 frees the contour it held, shape does
     * not. */
    mat_cont_struc *circle = nullptr;
    const mat_circle c = {{1000, 2000}, 50000};
    ASSERT_EQ(mat__cont_circle(&c, &circle), 0);
    shape cs = make_shape(MAT_SHAPE_CONT);
    cs.s.cont = circle;
    const trans q = make_trans(0, 0, 10, 20, 1, 1);
    // The shape's pointer is replaced by a new contour and the source isn't freed. The caller must
    // keep its own pointer, as circle does here, or the first contour is lost.
    ASSERT_EQ(mat__trans_shape(&cs, &q), 0);
    ASSERT_NE(cs.s.cont, circle);
    const mat_cont_struc *mapped = cs.s.cont;
    // The first two records hold the header and the limits, so the first edge is at index 2.
    EXPECT_EQ(mapped[2].e.curve.pc.x, -2000 + 10); /* (1000, 2000) turned, mirrored */
    EXPECT_EQ(mapped[2].e.curve.pc.y, -1000 + 20);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(mapped));
    // Two blocks more than before: the original circle and its mapped copy, one block each.
    EXPECT_EQ(live_blocks(), before + 2);
    // This call frees the contour held by the shape before it returns, so mapped points to
    // released memory from here on and must not be read again.
    ASSERT_EQ(mat__trans_shape3(&cs, &q), 0);
    EXPECT_EQ(live_blocks(), before + 2) << "the new copy replaced the old one";
    mat__cont_free(cs.s.cont);
    mat__cont_free(circle);
    EXPECT_EQ(live_blocks(), before);
}

TEST(TransMap, BadPointers)
{
    trans t = make_trans(0, 0, 0, 0, 0, 0);
    int x = 1;
    limits lim = make_limits(0, 0, 1, 1);
    // Each case pairs a call with the check text it must raise, and that text contains the name of
    // the rejected parameter. Renaming a parameter in a tested function therefore breaks the
    // matching row.
    struct {
        const char *name;
        std::function<void()> call;
        const char *text;
    } cases[] = {
        {"local2world y", [&] { mat__trans_local2world(&x, nullptr, &t); }, "((unsigned int)(y) > 1000)"},
        {"local2world_p", [&] { mat__trans_local2world_p(nullptr, &t); }, "((unsigned int)(pt) > 1000)"},
        {"world2local x", [&] { mat__trans_world2local(nullptr, &x, &t); }, "((unsigned int)(x) > 1000)"},
        {"356", [&] { mat__trans_356_local2world_p(BAD_PTR(point), &t); }, "((unsigned int)(pt) > 1000)"},
        {"limits", [&] { mat__trans_limits_local2world(nullptr, &t); }, "((unsigned int)(lim) > 1000)"},
        {"limits by centre", [&] { mat__trans_limits_local2world_by_center(nullptr, &t); }, "((unsigned int)(lim) > 1000)"},
        {"reverse out", [&] { mat__trans_reverse(&t, nullptr); }, "((unsigned int)(out) > 1000)"},
        {"ang mirror", [&] { mat__trans_add_ang_mirror(nullptr, &x, 0, 0); }, "((unsigned int)(ang1_p) > 1000)"},
        {"shape2", [&] { EXPECT_EQ(mat__trans_shape2(nullptr, &t), MAT_TRANS_ERR_ARG); }, "((unsigned int)(shape) > 1000)"},
        {"shape3", [&] { EXPECT_EQ(mat__trans_shape3(nullptr, &t), MAT_TRANS_ERR_ARG); }, "((unsigned int)(shape) > 1000)"},
    };
    for (auto &tc : cases) {
        auto checks = checks_of(tc.call);
        // Exactly one check means that the function stopped at the bad pointer; going on would
        // raise further checks or crash on the access.
        ASSERT_EQ(checks.size(), 1u) << tc.name;
        EXPECT_EQ(checks[0], tc.text) << tc.name;
    }
    EXPECT_TRUE(limits_eq(lim, make_limits(0, 0, 1, 1)));
}

} // namespace

/* Surface shapes without area become an empty CONT: a new contour of
 * header and limits only, with the empty box. */
TEST(TransShape, ShapesWithoutAreaBecomeEmptyContours)
{
    // Filled by a lambda that runs at once, so the transform can be const. 30 degrees is far from
    // a quarter turn, so the angle is stored as free, which is what turns the squares and
    // rectangles below into contours.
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
    // The transform is held as a pointer, so free30 and quarter must outlive the list. The shape
    // is held by value and copied for each run, because a call overwrites it.
    struct Case {
        const char *name;
        shape in;
        const trans *tr;
    };
    std::vector<Case> cases;
    // Both raw values of w describe a stroke without area, so a line or arc with either one has to
    // give an empty contour and not an error.
    for (uint32_t w : {0u, 1u}) {
        shape l = make_shape(MAT_SHAPE_LINE);
        l.s.line.seg = {{0, 0}, {100, 50}};
        l.s.line.w = w;
        cases.push_back({"line", l, &quarter});
        // Even with no transform the line is converted to a contour; a null transform skips the
        // movement but not the change of kind.
        cases.push_back({"line, null transform", l, nullptr});
        shape a = make_shape(MAT_SHAPE_ARC);
        a.s.arc.ps = {100, 0};
        a.s.arc.pe = {0, 100};
        a.s.arc.w = w;
        cases.push_back({"arc", a, &free30});
    }
    // The half size r isn't set, so the case counts on make_shape leaving unset fields at zero.
    // The two rectangles below do the same, one with its width and the other with its height.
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
            // A count of 2 means header and limits with no edges. The shape still owns a real
            // contour, not a null pointer, so it has to be freed like any other.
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

    /* A stroke with width becomes its area. */
    shape wide = cases[0].in;
    wide.s.line.w = MAT_W_MAKE(10, MAT_CAP_ROUND);
    ASSERT_EQ(mat__trans_shape(&wide, &quarter), 0);
    ASSERT_EQ(wide.type, MAT_SHAPE_CONT);
    int nrec = 0;
    ASSERT_EQ(mat__cont_get_nrec(wide.s.cont, &nrec), 0);
    // Header and limits take two of the six records, which leaves four for the outline: two long
    // sides and two round ends.
    EXPECT_EQ(nrec, 6);
    EXPECT_EQ(mat__cont_free(wide.s.cont), 0);
    EXPECT_EQ(live_blocks(), before);
}
