/* Shapes against contours through the hole index, and contours against
 * contours: the indexed search and the box-filtered double loop give what
 * the plain walks give. */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "mat/contour/mat_cont_inh.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/query/mat_int.h"
#include "mat/query/shape_test_util.h"

namespace {

typedef std::vector<std::pair<int, int>> PointSet;

PointSet points_of(const ip &list)
{
    PointSet out;
    for (int i = 0; i < list.num; i++)
        out.push_back({list.pt[i].x, list.pt[i].y});
    std::sort(out.begin(), out.end());
    return out;
}

/* A hole of two half circles around c (counter-clockwise). */
mat_cont_struc *round_hole(point c, int r)
{
    FxEdge a, b;
    a.p = point{c.x + r, c.y};
    a.is_arc = true;
    a.c = c;
    b.p = point{c.x - r, c.y};
    b.is_arc = true;
    b.c = c;
    return fx_poly({a, b}, false);
}

/* One square island holding a g x g grid of square and round holes. */
mat_cont_struc *holed_plane(int g, int pitch)
{
    std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, g * pitch + pitch, g * pitch + pitch, true)};
    for (int i = 0; i < g; i++)
        for (int j = 0; j < g; j++) {
            int x = pitch / 2 + i * pitch, y = pitch / 2 + j * pitch;
            if ((i + j) % 3 == 0)
                polys.push_back(round_hole(point{x + pitch / 4, y + pitch / 4}, pitch / 4));
            else
                polys.push_back(fx_rect(x, y, x + pitch / 2, y + pitch / 2, false));
        }
    return fx_cont(polys);
}

class IntCont : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_clear();
        ASSERT_EQ(mat__int_construct(&list, 4), 0);
        ASSERT_EQ(mat__int_construct(&other, 4), 0);
    }
    void TearDown() override
    {
        mat__int_destruct(&list);
        mat__int_destruct(&other);
        mat_int_cont2cont_set_exhaustive(0);
    }
    ip list = {}, other = {};
};

TEST_F(IntCont, IndexedPlaneMatchesItsUnindexedDuplicate)
{
    const int g = test_count(100, 30), pitch = 40000;
    mat_cont_struc *plane = holed_plane(g, pitch);
    ASSERT_EQ(mat__cont_make_inh(&plane), 0);
    int kind = 0;
    ASSERT_EQ(mat__cont_get_type(plane, &kind), 0);
    ASSERT_EQ(kind, MAT_CONT_KIND_IND_ONE);
    mat_cont_struc *plain = nullptr;
    ASSERT_EQ(mat__cont_dup(plane, &plain), 0);
    ASSERT_EQ(plain->e.hdr.h_ind_id, -1);
    ASSERT_EQ(mat__cont_get_type(plain, &kind), 0);
    ASSERT_EQ(kind, MAT_CONT_KIND_INH_ONE);

    Rng rng(1602);
    const long long side = (long long)g * pitch + pitch;
    ShapeGen gen{rng, pitch, false};
    const int kinds[] = {MAT_SHAPE_SEG,    MAT_SHAPE_CURVE, MAT_SHAPE_LINE, MAT_SHAPE_CIRCLE,
                         MAT_SHAPE_SQUARE, MAT_SHAPE_RECT,  MAT_SHAPE_ARC};
    shape cont_a = {MAT_SHAPE_CONT, {}}, cont_b = {MAT_SHAPE_CONT, {}};
    cont_a.s.cont = plane;
    cont_b.s.cont = plain;
    const int queries = test_count(10000, 600);
    int hits = 0;
    for (int n = 0; n < queries; n++) {
        shape sh = gen.make(kinds[n % 7]);
        /* moved to a random place of the plane, some across its edge */
        const int dx = (int)rng.range(-pitch, side + pitch), dy = (int)rng.range(-pitch, side + pitch);
        point *pts[3] = {&sh.s.curve.ps, &sh.s.curve.pe, &sh.s.curve.pc};
        int npts = sh.type == MAT_SHAPE_SEG || sh.type == MAT_SHAPE_LINE ? 2 : sh.type == MAT_SHAPE_CURVE || sh.type == MAT_SHAPE_ARC ? 3 : 1;
        for (int k = 0; k < npts; k++) {
            pts[k]->x += dx;
            pts[k]->y += dy;
        }
        ASSERT_EQ(mat__int(&sh, &cont_a, &list, 0), 0) << n;
        ASSERT_EQ(mat__int(&cont_b, &sh, &other, 0), 0) << n;
        PointSet a = points_of(list), b = points_of(other);
        ASSERT_EQ(a, b) << "query " << n << " kind " << sh.type;
        EXPECT_EQ(std::adjacent_find(a.begin(), a.end()), a.end());
        hits += !a.empty();
    }
    EXPECT_GT(hits, queries / 4);
    mat__cont_free(plane);
    mat__cont_free(plain);
}

TEST_F(IntCont, HoleIndexEntriesOutsideTheContourAreRefused)
{
    mat_cont_struc *plane = holed_plane(5, 100000);
    ASSERT_EQ(mat__cont_make_inh(&plane), 0);
    ASSERT_NE(plane->e.hdr.h_ind_id, -1);
    /* the last hole's record still sits in the index while the header no
     * longer counts it */
    int last = 2;
    for (int i = 2; i < plane->e.hdr.nrec; i += plane[i].e.poly.nedge + 2)
        last = i;
    const int nrec = plane->e.hdr.nrec;
    plane->e.hdr.nrec = last;
    limits box = plane[last + 1].e.lim.limits;
    const mat_circle circle = {{(box.x_min + box.x_max) / 2, (box.y_min + box.y_max) / 2},
                               (box.x_max - box.x_min) / 2 + 1000};
    log_clear();
    EXPECT_EQ(mat__int_circle2cont(&circle, plane, &list, 0), 16001);
    EXPECT_EQ(log_internal_count("h_ind > 2 && h_ind < nrec"), 1);
    plane->e.hdr.nrec = nrec;
    ASSERT_EQ(mat__int_circle2cont(&circle, plane, &list, 0), 0);
    EXPECT_GT(list.num, 0);
    mat__cont_free(plane);
}

/* A random closed polygon around c: vertices at sorted angles, some edges
 * bulging arcs. */
mat_cont_struc *random_poly(Rng &rng, point c, int radius, int n, bool island)
{
    std::vector<double> angles;
    for (int k = 0; k < n; k++)
        angles.push_back(rng.real(0, 2 * M_PI));
    std::sort(angles.begin(), angles.end());
    if (island)
        std::reverse(angles.begin(), angles.end());
    std::vector<point> v;
    for (double a : angles) {
        double r = rng.real(radius * 0.4, radius);
        v.push_back(point{(int)lround(c.x + r * cos(a)), (int)lround(c.y + r * sin(a))});
    }
    std::vector<FxEdge> edges;
    for (int k = 0; k < n; k++) {
        FxEdge e;
        e.p = v[k];
        const point &q = v[(k + 1) % n];
        if (rng.range(0, 3) == 0 && (q.x != e.p.x || q.y != e.p.y)) {
            /* centre on the chord's bisector, on the far side from c */
            double mx = (e.p.x + q.x) / 2.0, my = (e.p.y + q.y) / 2.0;
            double dx = q.x - e.p.x, dy = q.y - e.p.y, len = hypot(dx, dy);
            double off = rng.real(0.6, 3.0) * len * (rng.coin() ? 1 : -1);
            e.is_arc = true;
            e.c = point{(int)lround(mx - dy / len * off), (int)lround(my + dx / len * off)};
            e.cw = rng.coin();
        }
        edges.push_back(e);
    }
    return fx_poly(edges, island);
}

bool same_lists(const ip &a, const ip &b)
{
    if (a.num != b.num || a.tangent != b.tangent)
        return false;
    for (int i = 0; i < a.num; i++)
        if (a.pt[i].x != b.pt[i].x || a.pt[i].y != b.pt[i].y || memcmp(&a.dpt[i], &b.dpt[i], sizeof(dpt)) != 0)
            return false;
    return true;
}

TEST_F(IntCont, FilteredContourPairsMatchTheDoubleLoop)
{
    Rng rng(1603);
    const int cases = test_count(150, 30);
    int with_points = 0;
    for (int n = 0; n < cases; n++) {
        std::vector<mat_cont_struc *> pa, pb;
        for (int k = 0; k < (int)rng.range(1, 3); k++)
            pa.push_back(random_poly(rng, rnd_pt(rng, -20000, 20000), (int)rng.range(2000, 60000),
                                     (int)rng.range(3, 200), k == 0));
        for (int k = 0; k < (int)rng.range(1, 3); k++)
            pb.push_back(random_poly(rng, rnd_pt(rng, -20000, 20000), (int)rng.range(2000, 60000),
                                     (int)rng.range(3, 200), k == 0));
        mat_cont_struc *a = fx_cont(pa), *b = fx_cont(pb);
        for (int append : {0, 1}) {
            mat_int_cont2cont_set_exhaustive(1);
            other.num = 0;
            ASSERT_EQ(mat_int_cont2cont(a, b, &other, append), 0);
            mat_int_cont2cont_set_exhaustive(0);
            list.num = 0;
            ASSERT_EQ(mat_int_cont2cont(a, b, &list, append), 0);
            ASSERT_TRUE(same_lists(list, other)) << "case " << n << ": " << list.num << " vs " << other.num;
        }
        with_points += list.num > 0;
        mat__cont_free(a);
        mat__cont_free(b);
    }
    EXPECT_GT(with_points, cases / 3);
}

/* A small square inside a big one: the boxes meet, but no pair of edges
 * does.  Run on a fresh thread, whose work arrays are still empty, so the
 * empty candidate list has no array behind it. */
TEST_F(IntCont, NestedContoursWithNoCandidatePair)
{
    mat_cont_struc *big = fx_cont({fx_rect(0, 0, 100000, 100000, true)});
    mat_cont_struc *small = fx_cont({fx_rect(40000, 40000, 41000, 41000, true)});
    shape a, b;
    memset(&a, 0, sizeof a);
    memset(&b, 0, sizeof b);
    a.type = b.type = MAT_SHAPE_CONT;
    a.s.cont = big;
    b.s.cont = small;
    int st[2] = {-1, -1}, found[2] = {-1, -1};
    std::thread worker([&] {
        ip l;
        memset(&l, 0, sizeof l);
        if (mat__int_construct(&l, 4) != 0)
            return;
        for (int k = 0; k < 2; k++) {
            st[k] = k == 0 ? mat__int(&a, &b, &l, 0) : mat__int(&b, &a, &l, 0);
            found[k] = l.num;
        }
        mat__int_destruct(&l);
    });
    worker.join();
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(st[k], 0) << k;
        EXPECT_EQ(found[k], 0) << k;
    }
    EXPECT_TRUE(log_records().empty());
    mat__cont_free(big);
    mat__cont_free(small);
}

/* The flag the double loop leaves is that of its last pair: kept when that
 * pair touches, cleared when only an earlier pair touched. */
TEST_F(IntCont, FilteredLoopLeavesTheLastPairsTangentFlag)
{
    auto pts = [](std::vector<point> v) {
        std::vector<FxEdge> e;
        for (point p : v) {
            FxEdge x;
            x.p = p;
            e.push_back(x);
        }
        return e;
    };
    /* b: a flat segment under the upper half circle of radius 100 about the
     * origin, which is its last edge */
    std::vector<FxEdge> be = pts({{-100, 0}, {100, 0}});
    be[1].is_arc = true;
    be[1].c = {0, 0};
    mat_cont_struc *b = fx_cont({fx_poly(be, false)});
    /* a: its last edge, y = 100 from (100, 100) to (-100, 100), touches the
     * circle at (0, 100) */
    mat_cont_struc *a = fx_cont({fx_poly(pts({{-100, 100}, {-100, 300}, {100, 300}, {100, 100}}), true)});
    for (int exhaustive : {1, 0}) {
        mat_int_cont2cont_set_exhaustive(exhaustive);
        ASSERT_EQ(mat_int_cont2cont(a, b, &list, 0), 0);
        EXPECT_EQ(list.tangent, 1) << exhaustive;
        EXPECT_EQ(points_of(list), (PointSet{{0, 100}})) << exhaustive;
        ASSERT_EQ(mat_int_cont2cont(b, a, &list, 0), 0);
        EXPECT_EQ(list.tangent, 1) << exhaustive;
    }
    /* c: the touching segment is its second edge and every later edge lies
     * far from b, so the loop's last pair clears the flag again */
    mat_cont_struc *c =
        fx_cont({fx_poly(pts({{3000, 3000}, {300, 100}, {-300, 100}, {-300, 3000}}), true)});
    for (int exhaustive : {1, 0}) {
        mat_int_cont2cont_set_exhaustive(exhaustive);
        ASSERT_EQ(mat_int_cont2cont(c, b, &list, 0), 0);
        EXPECT_EQ(points_of(list), (PointSet{{0, 100}})) << exhaustive;
        EXPECT_EQ(list.tangent, 0) << exhaustive;
    }
    mat__cont_free(a);
    mat__cont_free(b);
    mat__cont_free(c);
}

} // namespace
