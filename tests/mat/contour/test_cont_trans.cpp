/* Contour transforms: placement mappings, rotation, scale; orientation
 * under a mirror and the hole index after every move. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"

namespace {

// Fixture that compares the number of live memory blocks before and after each test, so a contour
// that a test forgets to free fails that test. Its board() builder is public and static because it
// needs nothing from the fixture object.
class ContTrans : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The warm-up has to come before the count: blocks it leaves allocated then belong to the
        // baseline and are not reported as leaks.
        cont_warm_up();
        log_clear();
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    // Baseline for TearDown. A test that builds lasting state of its own must store a new count
    // here once that state exists.
    int blocks_ = 0;

  public:
    /* A plane: one rounded-rectangle island with round and square
     * clearance holes, in hierarchy order (indexed from 11 polygons). */
    static mat_cont_struc *board(uint64_t seed, int holes)
    {
        // The seed alone fixes the centre and the holes, so a failing board can be rebuilt from
        // the number passed in.
        Rng rng(seed);
        const point pc = {(int)rng.range(-500000, 500000), (int)rng.range(-500000, 500000)};
        const int w = 4000000, h = 3000000;
        mat_cont_struc *isl = nullptr;
        EXPECT_EQ(mat_cont_round_rect_poly(&pc, w, h, 200000, &isl), 0);
        mat_cont_struc *c = nullptr;
        EXPECT_EQ(mat__cont_create(2, &c), 0);
        EXPECT_EQ(mat__cont_add_phys_poly(isl, &c), 0);
        // The island is freed as soon as it is added, so the contour must hold its own copy of the
        // records; the holes below are handled the same way.
        mat__cont_free(isl);
        for (int k = 0; k < holes; k++) {
            // Hole centres stay 300,000 units inside the straight edges and a hole reaches at most
            // 60,000, which leaves 240,000 clear, more than the corner radius of 200,000. Nothing
            // keeps two holes from overlapping each other.
            const point q = {pc.x + (int)rng.range(-1700000, 1700000), pc.y + (int)rng.range(-1200000, 1200000)};
            mat_cont_struc *hole = nullptr;
            if (k % 2) {
                const mat_circle cir = {q, (int)rng.range(5000, 60000)};
                EXPECT_EQ(mat__cont_circle(&cir, &hole), 0);
            } else {
                const mat_square s = {q, (int)rng.range(5000, 60000)};
                EXPECT_EQ(mat__cont_square(&s, &hole), 0);
            }
            // Holes run the opposite way to islands. The circle and square builders return an
            // island, so it is reversed before it is added.
            EXPECT_EQ(mat__poly_change_dir(hole), 0);
            EXPECT_EQ(mat__cont_add_phys_poly(hole, &c), 0);
            mat__cont_free(hole);
        }
        // The polygon count includes the island: board(5, 3) has 4 polygons and no hole index,
        // while board(9, 12) has 13 and gets one.
        EXPECT_EQ(mat__cont_make_inh(&c), 0);
        return c;
    }
};

// Builds a placement record. An angle of 0 to 3 counts quarter turns and leaves the sine and
// cosine at zero; -1 selects a free angle, taken from deg, and only then are rad, sin_fi and
// cos_fi filled in.
trans make_trans(int ox, int oy, int fx, int fy, int angle, int mirror, double deg = 0)
{
    trans t;
    memset(&t, 0, sizeof t);
    t.org_x = ox;
    t.org_y = oy;
    t.off_x = fx;
    t.off_y = fy;
    t.angle = angle;
    t.mirror = mirror;
    if (angle == -1) {
        t.rad = deg * M_PI / 180.0;
        t.sin_fi = sin(t.rad);
        t.cos_fi = cos(t.rad);
    }
    return t;
}

/* The placement in long double: subtract the origin (unless alt), turn
 * clockwise, mirror x, add the offset (mirror before the turn when alt). */
void lmap(const trans &t, int alt, point p, long double *x, long double *y)
{
    long double a = t.angle == -1 ? (long double)t.rad : t.angle * 1.57079632679489661923132169163975144L;
    long double c = cosl(a), s = sinl(a);
    // Quarter turns take their sine and cosine from a table, since cosl of a rounded pi/2 is not
    // exactly zero and the callers compare these cases with a tolerance of 0.
    if (t.angle >= 0) {
        static const int cq[4] = {1, 0, -1, 0}, sq[4] = {0, 1, 0, -1};
        c = cq[t.angle];
        s = sq[t.angle];
    }
    long double px = p.x - (alt ? 0 : t.org_x), py = p.y - (alt ? 0 : t.org_y);
    // The side of the turn on which the mirror falls matters. With angle 1 and no offsets, (1000,
    // -10) maps to (10, -1000) when mirrored after the turn, but to (-10, 1000) when mirrored
    // before it.
    if (alt && t.mirror)
        px = -px;
    // Clockwise turn: for angle 1, c is 0 and s is 1, so (1000, -10) becomes (-10, -1000).
    long double rx = px * c + py * s, ry = py * c - px * s;
    if (!alt && t.mirror)
        rx = -rx;
    *x = rx + t.off_x;
    *y = ry + t.off_y;
}

/* Every polygon's box is the box of its edges (arcs by their extent, within
 * a unit of rounding), the contour's box their union. */
void expect_boxes(const mat_cont_struc *c)
{
    auto near = [](const limits &a, const limits &b) {
        return abs(a.x_min - b.x_min) <= 1 && abs(a.y_min - b.y_min) <= 1 && abs(a.x_max - b.x_max) <= 1 &&
               abs(a.y_max - b.y_max) <= 1;
    };
    limits all = MAT_LIMITS_EMPTY_INIT;
    for (const mat_cont_struc *p : polys_of(c)) {
        limits pb = MAT_LIMITS_EMPTY_INIT;
        for (int i = 0; i < p->e.poly.nedge; i++) {
            limits eb;
            // A polygon is stored as its header, its limits record and then its edges, hence the
            // offset of 2. A failed ASSERT leaves only this helper, and the calling test goes on.
            ASSERT_EQ(mat__trans_edge_limits(&p[2 + i], &eb), 0);
            mat__trans_expand_limits(&eb, &pb);
        }
        EXPECT_TRUE(near(p[1].e.lim.limits, pb));
        // The union is taken over the stored boxes, not the recomputed ones, so the contour's box
        // can be compared below without any tolerance.
        mat__trans_expand_limits(&p[1].e.lim.limits, &all);
    }
    const limits &l = c[1].e.lim.limits;
    EXPECT_TRUE(l.x_min == all.x_min && l.y_min == all.y_min && l.x_max == all.x_max && l.y_max == all.y_max);
}

// Asks the contour for the holes near a box and returns their record numbers in ascending order,
// so that the answer can be compared directly with touching_brute.
std::vector<int> touching(const mat_cont_struc *c, limits box)
{
    ind_list list;
    memset(&list, 0, sizeof list);
    EXPECT_EQ(tov__sort_ind_list_construct(&list, 10, 10), 0);
    EXPECT_EQ(mat__cont_get_touching_rough(c, &box, &list), 0);
    // Copied out before the list is destroyed, because the numbers live in the list's own array.
    std::vector<int> out(list.ind, list.ind + list.num);
    tov__sort_ind_list_destruct(&list);
    std::sort(out.begin(), out.end());
    return out;
}

// Reference answer for touching(): walks all records after the first polygon and keeps the
// polygons whose box shares a grid cell with the query.
std::vector<int> touching_brute(const mat_cont_struc *c, limits box)
{
    // Boxes are compared by grid cell and not by coordinate, because the lookup is a rough one: a
    // hole that merely shares a cell with the query counts as a hit even if the boxes do not meet.
    auto cells = [](const limits &b, int v[4]) {
        v[0] = tov_2d_cell_lo(b.x_min);
        v[1] = tov_2d_cell_lo(b.y_min);
        v[2] = tov_2d_cell_hi(b.x_max);
        v[3] = tov_2d_cell_hi(b.y_max);
    };
    int q[4];
    cells(box, q);
    std::vector<int> out;
    // Records 0 and 1 are the contour's header and limits, and the first polygon starts at 2. Its
    // header, limits and edges are skipped: with 8 edges the walk starts at record 12.
    for (int i = 2 + c[2].e.poly.nedge + 2; i < c->e.hdr.nrec;) {
        if (MAT_REC_TYPE(&c[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        int h[4];
        cells(c[i + 1].e.lim.limits, h);
        // Both ends are inclusive, so ranges that have just one cell in common overlap.
        if (h[0] <= q[2] && q[0] <= h[2] && h[1] <= q[3] && q[1] <= h[3])
            out.push_back(i);
        i += c[i].e.poly.nedge + 2;
    }
    return out;
}

/* The hole index answers exactly the brute-force box test. */
void expect_index(const mat_cont_struc *c, Rng &rng)
{
    // Without an index the comparison below would not test it, so a contour that has none fails
    // here.
    ASSERT_NE(c->e.hdr.h_ind_id, -1);
    const limits b = c[1].e.lim.limits;
    for (int k = 0; k < 30; k++) {
        const long long x = rng.range(b.x_min, b.x_max), y = rng.range(b.y_min, b.y_max);
        const long long w = rng.range(0, 400000), h = rng.range(0, 400000);
        // The sums are formed in long long and clamped, since a box near the top of the int range
        // plus 400,000 could overflow. Width and height may be 0, which also tries single points
        // and lines.
        const limits q = {(int)x, (int)y, (int)std::min<long long>(x + w, INT_MAX), (int)std::min<long long>(y + h, INT_MAX)};
        EXPECT_EQ(touching(c, q), touching_brute(c, q));
    }
}

/* Sign of the signed area of a polygon (islands positive). */
int area_sign(const mat_cont_struc *p)
{
    double a = 0;
    EXPECT_EQ(mat__poly_calc_area(p, &a), 0);
    // A polygon without area gives 0, which matches neither the island's 1 nor the hole's -1 and
    // so fails the callers' checks.
    return a > 0 ? 1 : (a < 0 ? -1 : 0);
}

} // namespace

TEST_F(ContTrans, NullTransformChangesNothing)
{
    mat_cont_struc *c = board(3, 5);
    mat_cont_struc *copy = nullptr;
    ASSERT_EQ(mat__cont_dup(c, &copy), 0);
    ASSERT_EQ(mat__cont_trans(c, nullptr), 0);
    // Record 0, the header, is left out; the other nrec - 1 records must agree byte for byte.
    EXPECT_EQ(memcmp(&c[1], &copy[1], (size_t)(c->e.hdr.nrec - 1) * sizeof(mat_cont_struc)), 0);
    mat__cont_free(copy);
    mat__cont_free(c);
}

TEST_F(ContTrans, RecordsFollowTheMapping)
{
    Rng rng(77);
    const int n = test_count(300, 60);
    for (int k = 0; k < n; k++) {
        mat_cont_struc *c = board(1000 + k, 14);
        mat_cont_struc *orig = nullptr;
        ASSERT_EQ(mat__cont_dup(c, &orig), 0);
        const int quarter = k % 2 == 0;
        const int mirror = (int)rng.range(0, 1);
        // The remainders by 2 and by 5 are independent, so the second convention meets both kinds
        // of turn: k = 1 is a free angle, k = 6 a quarter turn.
        const int alt = k % 5 == 1;
        const trans t = make_trans((int)rng.range(-100000, 100000), (int)rng.range(-100000, 100000),
                                   (int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000),
                                   quarter ? (int)rng.range(0, 3) : -1, mirror, rng.real(0, 360));
        ASSERT_EQ(mat__cont_trans2(c, &t, (char)alt), 0) << k;

        auto po = polys_of(orig), pn = polys_of(c);
        ASSERT_EQ(po.size(), pn.size());
        for (size_t i = 0; i < po.size(); i++) {
            EXPECT_EQ(MAT_POLY_GET_ISLAND(po[i]), MAT_POLY_GET_ISLAND(pn[i]));
            EXPECT_EQ(area_sign(pn[i]), MAT_POLY_GET_ISLAND(pn[i]) ? 1 : -1) << "case " << k << " polygon " << i;
            auto eo = edges_of(po[i]), en = edges_of(pn[i]);
            ASSERT_EQ(eo.size(), en.size());
            const size_t m = eo.size();
            for (size_t j = 0; j < m; j++) {
                /* a mirror reverses the polygon back: edge j runs along the
                 * old edge m-1-j the other way round */
                const Edge &o = mirror ? eo[m - 1 - j] : eo[j];
                // On a reversed edge the new start point is the image of the old end point.
                const point from = mirror ? o.pe : o.ps;
                long double x, y;
                lmap(t, alt, from, &x, &y);
                // Quarter turns must land exactly on integers. Free angles are rounded, and the
                // allowance is just above the square root of 2, the diagonal of one unit.
                const long double tol = quarter ? 0 : 1.4143L;
                EXPECT_LE(fabsl(x - en[j].ps.x), tol) << "case " << k;
                EXPECT_LE(fabsl(y - en[j].ps.y), tol) << "case " << k;
                if (o.type == MAT_CONT_TYPE_CURVE) {
                    lmap(t, alt, o.pc, &x, &y);
                    EXPECT_LE(hypotl(x - en[j].pc.x, y - en[j].pc.y), quarter ? 0 : 1.4143L) << "case " << k;
                    // The arc's direction flag survives a mirror: mirroring flips the sense of the
                    // arc, and running the edge backwards flips it again.
                    EXPECT_EQ(en[j].cw, o.cw);
                }
            }
        }
        expect_boxes(c);
        expect_index(c, rng);
        mat__cont_free(orig);
        mat__cont_free(c);
    }
}

TEST_F(ContTrans, MirrorKeepsIslandsClockwiseExactly)
{
    /* segments only: the exact shoelace sign */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 1000, true), fx_rect(100, 100, 200, 300, false),
                                 fx_poly_pts({{2000, 0}, {2500, 900}, {3000, 0}}, true)});
    // The contour is not reset between turns, so each mirror acts on the result of the one before
    // and an orientation error would carry over.
    for (int angle = 0; angle < 4; angle++) {
        const trans t = make_trans(7, -3, 11, 13, angle, 1);
        ASSERT_EQ(mat__cont_trans(c, &t), 0);
        for (const mat_cont_struc *p : polys_of(c)) {
            // This sum has the opposite sign to area_sign(). The triangle as built gives 2000*900
            // - 3000*900 = -900,000, so it is clockwise.
            __int128 sum = 0;
            auto e = edges_of(p);
            for (const Edge &x : e)
                sum += (__int128)x.ps.x * x.pe.y - (__int128)x.pe.x * x.ps.y;
            EXPECT_EQ(sum < 0, MAT_POLY_GET_ISLAND(p) != 0) << angle; /* clockwise: negative */
        }
    }
    mat__cont_free(c);
}

TEST_F(ContTrans, SecondConventionIgnoresTheOrigin)
{
    mat_cont_struc *a = board(5, 3), *b = nullptr;
    ASSERT_EQ(mat__cont_dup(a, &b), 0);
    // The two placements differ only in their origin, so equal results show that the origin plays
    // no part in this convention.
    const trans t1 = make_trans(12345, -777, 100, 200, 3, 1), t2 = make_trans(0, 0, 100, 200, 3, 1);
    ASSERT_EQ(mat__cont_trans2(a, &t1, 1), 0);
    ASSERT_EQ(mat__cont_trans2(b, &t2, 1), 0);
    char same = 0;
    ASSERT_EQ(mat__cont_compare(a, b, 0, &same), 0);
    EXPECT_EQ(same, 1);
    mat__cont_free(a);
    mat__cont_free(b);
}

TEST_F(ContTrans, Rotation)
{
    /* the Part's turn: a quarter turn clockwise */
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__cont_limits2poly(1000, -10, 2000, 10, &p), 0);
    const point o = {0, 0};
    ASSERT_EQ(mat__cont_rotate_fi(p, &o, M_PI / 2), 0);
    bool found = false;
    for (const Edge &e : edges_of(p))
        found |= e.ps.x == -10 && e.ps.y == -1000;
    EXPECT_TRUE(found) << "(1000, -10) turned to (-10, -1000)";
    // The turn maps x to -y, so the far side at x = 2000 ends up at y = -2000.
    EXPECT_EQ(p[1].e.lim.limits.y_min, -2000);
    mat__cont_free(p);

    mat_cont_struc *c = board(9, 12);
    EXPECT_EQ(mat__cont_rotate(c, &o, 0.6, 0.8), 0);
    expect_boxes(c);
    mat_cont_struc *copy = nullptr;
    ASSERT_EQ(mat__cont_dup(c, &copy), 0);
    log_clear();
    // 0.6 and 0.8 square to exactly 1 in sum, while 0.6 and 0.81 give 1.0161, well outside the
    // tolerance of 0.000001. The comparison with the copy then shows that a refused turn leaves
    // the contour untouched.
    EXPECT_EQ(mat__cont_rotate(c, &o, 0.6, 0.81), 19001);
    EXPECT_EQ(log_internal_count("abs(sin_fi*sin_fi + cos_fi*cos_fi -1) < 0.000001"), 1);
    char same = 0;
    ASSERT_EQ(mat__cont_compare(c, copy, 0, &same), 0);
    EXPECT_EQ(same, 1);
    mat__cont_free(copy);

    Rng rng(4);
    // The turns accumulate on one contour, so box or index errors left by one step would be met by
    // the next.
    for (int k = 0; k < 20; k++) {
        const double a = rng.real(-M_PI, M_PI);
        const point pc = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
        ASSERT_EQ(mat__cont_rotate(c, &pc, sin(a), cos(a)), 0);
        expect_index(c, rng);
        expect_boxes(c);
    }
    mat__cont_free(c);
}

TEST_F(ContTrans, ScaleSmallChangeOnlyMoves)
{
    /* an inch-wide contour: 1.0004 changes the width by 4,064 units (a move),
     * 1.001 by 10,160 (a scale) */
    const int inch = 10160000;
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, inch, inch / 2, true), fx_rect(1000000, 1000000, 2000000, 2000000, false)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    mat_cont_struc *before = c;
    ASSERT_EQ(mat__cont_scale(&c, 1.0004, 1.0, -inch, 0), 0);
    EXPECT_EQ(c, before);
    limits l = c[1].e.lim.limits;
    EXPECT_EQ(l.x_max - l.x_min, inch);
    // The whole contour moves by as much as its centre does. The centre at 5,080,000 lies
    // 15,240,000 from the fixed point at -inch, and 15,240,000 * 1.0004 is 6,096 more, so x_min
    // goes from 0 to 6,096.
    EXPECT_EQ(l.x_min, (int)trunc((inch / 2 + (double)inch) * 1.0004 - inch - inch / 2));
    EXPECT_TRUE(MAT_HDR_GET_INH(c));
    mat__cont_free(c);

    /* islands only: each scaled in place, the pointer kept */
    c = fx_cont({fx_rect(0, 0, inch, inch / 2, true), fx_rect(2 * inch, 0, 3 * inch, inch / 2, true)});
    before = c;
    ASSERT_EQ(mat__cont_scale(&c, 1.001, 1.0, 0, 0), 0);
    EXPECT_EQ(c, before);
    auto ps = polys_of(c);
    // Every x grows by a thousandth: 10,160 at one inch, 20,320 at two and 30,480 at three.
    EXPECT_EQ(ps[0][1].e.lim.limits.x_max, inch + 10160);
    EXPECT_EQ(ps[1][1].e.lim.limits.x_min, 2 * inch + 20320);
    EXPECT_EQ(c[1].e.lim.limits.x_max, 3 * inch + 30480);
    /* a non-uniform factor below 0.94 is refused for a contour */
    log_clear();
    EXPECT_EQ(mat__cont_scale(&c, 0.9, 1.0, 0, 0), 19001);
    EXPECT_EQ(log_internal_count("go_on"), 1);
    EXPECT_EQ(c, before);
    ASSERT_EQ(mat__cont_scale(&c, 0.95, 1.0, 0, 0), 0);
    EXPECT_EQ(c, before);
    mat__cont_free(c);

    /* a free-standing polygon has no such limit */
    mat_cont_struc *p = fx_rect(0, 0, inch, inch, true);
    ASSERT_EQ(mat__cont_scale(&p, 0.9, 1.0, 0, 0), 0);
    EXPECT_EQ(p[1].e.lim.limits.x_max, 9144000);
    mat__cont_free(p);
}

TEST_F(ContTrans, UniformScaleRebuildsIslandByIsland)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(100000, 100000, 200000, 200000, false),
                                 fx_rect(3000000, 0, 4000000, 1000000, true),
                                 fx_rect(3100000, 100000, 3300000, 200000, false)});
    ASSERT_EQ(mat__cont_scale(&c, 0.5, 0.5, 0, 0), 0);
    // The result does not carry the hierarchy flag, although the order of island, hole, island,
    // hole is kept, as the loop below checks.
    EXPECT_FALSE(MAT_HDR_GET_INH(c));
    auto ps = polys_of(c);
    ASSERT_EQ(ps.size(), 4u);
    const int want[4][2] = {{0, 500000}, {50000, 100000}, {1500000, 2000000}, {1550000, 1650000}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(MAT_POLY_GET_ISLAND(ps[i]), i % 2 == 0);
        EXPECT_EQ(ps[i][1].e.lim.limits.x_min, want[i][0]) << i;
        EXPECT_EQ(ps[i][1].e.lim.limits.x_max, want[i][1]) << i;
        EXPECT_EQ(area_sign(ps[i]), i % 2 == 0 ? 1 : -1);
    }
    EXPECT_EQ(c[1].e.lim.limits.x_max, 2000000);
    mat__cont_free(c);

    /* with a hole index: the index goes with island 0's copy */
    c = board(8, 12);
    ASSERT_NE(c->e.hdr.h_ind_id, -1);
    ASSERT_EQ(mat__cont_scale(&c, 2.0, 2.0, 0, 0), 0);
    // The index is gone even though the 13 polygons are enough to have one, so a caller that needs
    // it must build it again.
    EXPECT_EQ(c->e.hdr.h_ind_id, -1);
    EXPECT_EQ(polys_of(c).size(), 13u);
    expect_boxes(c);
    mat__cont_free(c);
}

TEST_F(ContTrans, NonUniformScaleReunitesHolesWithTheirIsland)
{
    /* the boolean engine keeps its work state for the thread: built once
     * before the blocks are counted */
    {
        mat_cont_struc *w =
            fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(100000, 100000, 200000, 200000, false)});
        mat__cont_make_inh(&w);
        mat__cont_scale(&w, 0.95, 1.0, 0, 0);
        mat__cont_free(w);
        // Replaces the count from SetUp. It must be taken after w is freed and before the next
        // contour is made, or the leak check would be off by those blocks.
        blocks_ = live_blocks();
    }
    /* a hole that the scale leaves inside stays a hole (a change of this
     * hole's size under 5,080 units only moves it) */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(100000, 100000, 200000, 200000, false)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    ASSERT_EQ(mat__cont_scale(&c, 0.95, 1.0, 0, 0), 0);
    auto ps = polys_of(c);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(ps[0]));
    EXPECT_FALSE(MAT_POLY_GET_ISLAND(ps[1]));
    EXPECT_EQ(ps[0][1].e.lim.limits.x_max, 950000);
    // Scaling the width of 100,000 by 0.95 changes it by 5,000, just under the limit, so the hole
    // keeps its size and only its centre moves, from 150,000 to 142,500. Half the width either
    // side gives 92,500 and 192,500.
    EXPECT_EQ(ps[1][1].e.lim.limits.x_min, 92500);
    EXPECT_EQ(ps[1][1].e.lim.limits.x_max, 192500);
    EXPECT_EQ(area_sign(ps[1]), -1);
    mat__cont_free(c);

    /* a small hole near the edge is only moved by the polygon scale and
     * would stick out of the scaled island: the union cuts it off */
    c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(990000, 100000, 999999, 110000, false)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    ASSERT_EQ(mat__cont_scale(&c, 0.95, 1.0, 0, 0), 0);
    ps = polys_of(c);
    ASSERT_GE(ps.size(), 1u);
    const limits &ib = ps[0][1].e.lim.limits;
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(ps[0]));
    // The loop may run zero times, since a hole cut open by the edge becomes part of the island's
    // outline. Any hole that remains must end short of the island's right side.
    for (size_t i = 1; i < ps.size(); i++) {
        EXPECT_FALSE(MAT_POLY_GET_ISLAND(ps[i]));
        EXPECT_LT(ps[i][1].e.lim.limits.x_max, ib.x_max);
    }
    mat__cont_free(c);
}

TEST_F(ContTrans, EveryMoveKeepsTheIndex)
{
    Rng rng(123);
    mat_cont_struc *c = board(42, 200);
    ASSERT_NE(c->e.hdr.h_ind_id, -1);
    for (int k = 0; k < 30; k++) {
        // Placement, rotation and scale take turns on the same contour. The scale stays a move
        // throughout: the board's diagonal is at most 5,000,000, and 0.0005 of that is 2,500
        // units.
        const int what = k % 3;
        if (what == 0) {
            const trans t = make_trans(0, 0, (int)rng.range(-300000, 300000), (int)rng.range(-300000, 300000),
                                       k % 2 ? -1 : (int)rng.range(0, 3), (int)rng.range(0, 1), rng.real(0, 360));
            ASSERT_EQ(mat__cont_trans(c, &t), 0);
        } else if (what == 1) {
            const point pc = {(int)rng.range(-100000, 100000), 0};
            ASSERT_EQ(mat__cont_rotate_fi(c, &pc, rng.real(-1, 1)), 0);
        } else {
            /* a change below 5,080 units: moved in place */
            ASSERT_EQ(mat__cont_scale(&c, 1.0005, 1.0005, (int)rng.range(-5000000, 5000000), 0), 0);
        }
        // Checked after every step so that the message names the move that lost the index.
        ASSERT_NE(c->e.hdr.h_ind_id, -1) << k;
        expect_index(c, rng);
    }
    mat__cont_free(c);
}

TEST_F(ContTrans, Refusals)
{
    mat_cont_struc *c = board(2, 3);
    const trans t = make_trans(0, 0, 1, 1, 0, 0);
    EXPECT_EQ(mat__cont_trans(nullptr, &t), 19001);
    const point o = {0, 0};
    // Sine 0 and cosine 1 are a valid pair, so the refusal can only come from the null contour,
    // and in the next call from the null centre.
    EXPECT_EQ(mat__cont_rotate(nullptr, &o, 0, 1), 19001);
    EXPECT_EQ(mat__cont_rotate(c, nullptr, 0, 1), 19001);
    EXPECT_EQ(mat__cont_scale(nullptr, 1, 1, 0, 0), 19001);
    // Negative factors are reported with a code of their own, 20001, unlike the 19001 of the other
    // refusals here.
    EXPECT_EQ(mat__cont_scale(&c, -2, -2, 0, 0), 20001);
    /* a record of no known kind */
    mat_cont_struc *p = fx_rect(0, 0, 10, 10, true);
    // Record 3 is the polygon's second edge, after the header, the limits and the first edge, so
    // the walk meets a valid edge before the bad one.
    MAT_REC_SET_TYPE(&p[3], 9);
    log_clear();
    EXPECT_EQ(mat__cont_trans(p, &t), 19001);
    // The log holds the text of the condition that failed, which tells this refusal apart from
    // others that return 19001.
    EXPECT_EQ(log_internal_count("(((mat_cont_struc *) (rec))->flags.type) & 0"), 1);
    mat__cont_free(p);
    mat__cont_free(c);
}
