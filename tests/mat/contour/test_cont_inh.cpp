/* The island/hole hierarchy: ordering, the island chain, the hole index,
 * hole deletion, island copies and the outer islands. */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/shape/mat_poly_edit.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "tov/tov_2d.h"

namespace bg = boost::geometry;
using BPt = bg::model::d2::point_xy<double>;
using BPoly = bg::model::polygon<BPt, true, false>; /* clockwise, open */

namespace {

// Compares the live block count before and after a test, so a contour left unfreed fails in
// TearDown even when the other checks pass. A test that sets off further lasting allocations has
// to take blocks_ again afterwards, as RetryFromInsideTheHole does.
class ContInh : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Runs before the count, so that blocks the warm-up leaves allocated belong to the
        // baseline and are not reported as leaks.
        cont_warm_up();
        log_clear();
        blocks_ = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;
};

/* A square island (clockwise) or hole (counter-clockwise) of side s at
 * (x, y). */
mat_cont_struc *sq(int x, int y, int s, bool island) { return fx_rect(x, y, x + s, y + s, island); }

/* Record indices of the POLY records of a contour. */
std::vector<int> poly_records(const mat_cont_struc *c)
{
    // Walks the records by position, without using next_isl or the hole index, so the tests can
    // check both of those against it.
    std::vector<int> out;
    // Polygons start at record 2, which is why an empty contour still has nrec 2. There is no
    // increment in the loop head because the step depends on the record found.
    for (int i = 2; i < c->e.hdr.nrec;) {
        if (MAT_REC_TYPE(&c[i]) != MAT_CONT_TYPE_POLY) {
            // Records of a deleted hole no longer have the POLY type, so they are stepped over one
            // at a time and the hole drops out of the result.
            i++;
            continue;
        }
        out.push_back(i);
        // A polygon takes one POLY record, one limits record and one record per edge. A square has
        // 4 + 2 = 6 records, so a contour of squares has them at 2, 8, 14 and so on.
        i += c[i].e.poly.nedge + 2;
    }
    return out;
}

/* "I(x,y)" or "H(x,y)" per polygon (its first vertex), in record order. */
std::string layout(const mat_cont_struc *c)
{
    std::string s;
    for (int nr : poly_records(c)) {
        // The first edge record follows the POLY and limits records, and its start point is the
        // polygon's first vertex. Polygons in a test need distinct first vertices, or at least
        // distinct kinds, to be told apart in the string.
        const point p = c[nr + 2].e.seg.ps;
        s += std::string(MAT_POLY_GET_ISLAND(&c[nr]) ? "I" : "H") + "(" + std::to_string(p.x) + "," +
             std::to_string(p.y) + ")";
    }
    return s;
}

/* The index's answer for a box, sorted. */
std::vector<int> touching(const mat_cont_struc *c, limits box)
{
    ind_list list;
    memset(&list, 0, sizeof list);
    // EXPECT is used because the fatal ASSERT macros need a function returning void. The list must
    // be constructed before the query and destructed after its entries are copied out, or the leak
    // count would be off.
    EXPECT_EQ(tov__sort_ind_list_construct(&list, 10, 10), 0);
    EXPECT_EQ(mat__cont_get_touching_rough(c, &box, &list), 0);
    std::vector<int> out(list.ind, list.ind + list.num);
    tov__sort_ind_list_destruct(&list);
    // The order in which the index reports hits is not part of the check. Sorting gives the
    // ascending record order that touching_brute produces by itself.
    std::sort(out.begin(), out.end());
    return out;
}

/* What the index should answer: every hole behind the first polygon whose
 * cells meet the box's cells. */
std::vector<int> touching_brute(const mat_cont_struc *c, limits box)
{
    // Works on cell ranges and not on exact boxes, because the index query is a rough one: a hole
    // that merely shares a cell with the box counts as a hit.
    std::vector<int> out;
    auto cells = [](const limits &b, int v[4]) {
        v[0] = tov_2d_cell_lo(b.x_min);
        v[1] = tov_2d_cell_lo(b.y_min);
        v[2] = tov_2d_cell_hi(b.x_max);
        v[3] = tov_2d_cell_hi(b.y_max);
    };
    int q[4];
    cells(box, q);
    for (int nr : poly_records(c)) {
        if (MAT_POLY_GET_ISLAND(&c[nr]))
            continue;
        int h[4];
        cells(c[nr + 1].e.lim.limits, h);
        // Both ranges are closed, so one common cell is enough: cells 0..1 and 1..2 meet, 0..1 and
        // 2..3 do not. The test must hold in x and in y.
        if (h[0] <= q[2] && q[0] <= h[2] && h[1] <= q[3] && q[1] <= h[3])
            out.push_back(nr);
    }
    return out;
}

// The limits record directly follows the POLY record, so the argument must point at a polygon's
// first record. Deleting a hole leaves its limits readable, which DeleteAndCompact relies on.
limits box_of(const mat_cont_struc *poly) { return poly[1].e.lim.limits; }

} // namespace

TEST_F(ContInh, HolesOnlyBecomeEmpty)
{
    // The squares are handed over to fx_cont: the test frees just the contour, and the leak count
    // has to balance all the same.
    mat_cont_struc *c = fx_cont({sq(0, 0, 10, false), sq(100, 100, 10, false)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    EXPECT_EQ(c->e.hdr.nrec, 2);
    EXPECT_FALSE(MAT_HDR_GET_INH(c));
    EXPECT_EQ(c->e.hdr.h_ind_id, -1);
    limits l;
    ASSERT_EQ(mat__cont_get_cont_limits(c, &l), 0);
    // The limits of an empty contour are inverted, minimum above maximum, so that taking the
    // minimum and maximum with a real box would yield that box.
    EXPECT_EQ(l.x_min, INT_MAX);
    EXPECT_EQ(l.x_max, -INT_MAX);
    int n = -1;
    ASSERT_EQ(mat__cont_get_nislands(c, &n), 0);
    EXPECT_EQ(n, 0);
    mat__cont_free(c);
}

TEST_F(ContInh, SingleIslandGetsAnIndexFromElevenPolygons)
{
    // The island counts as a polygon too: 9 holes make 10 polygons and no index, while 10 and 11
    // holes make 11 and 12 polygons and an index.
    for (int holes : {9, 10, 11}) {
        std::vector<mat_cont_struc *> polys = {sq(0, 0, 2000000, true)};
        for (int k = 0; k < holes; k++)
            polys.push_back(sq(1000 + 150000 * k, 1000 + 100000 * k, 50000, false));
        mat_cont_struc *c = fx_cont(polys);
        mat_cont_struc *before = c;
        ASSERT_EQ(mat__cont_make_inh(&c), 0) << holes;
        // With a single island already in first place the records can stay where they are, so the
        // pointer passed in must come back unchanged.
        EXPECT_EQ(c, before) << "nothing moves";
        EXPECT_TRUE(MAT_HDR_GET_INH(c));
        EXPECT_EQ(c[2].e.poly.next_isl, -1);
        EXPECT_EQ(c->e.hdr.h_ind_id != -1, holes + 1 > 10) << holes;
        int kind = 0;
        ASSERT_EQ(mat__cont_get_type(c, &kind), 0);
        EXPECT_EQ(kind, holes + 1 > 10 ? MAT_CONT_KIND_IND_ONE : MAT_CONT_KIND_INH_ONE);
        if (c->e.hdr.h_ind_id != -1) {
            for (int nr : poly_records(c)) {
                // Record 2 is the island. The index answers for holes, so the island's own box is
                // not used as a query here.
                if (nr != 2) {
                    EXPECT_EQ(touching(c, box_of(&c[nr])), touching_brute(c, box_of(&c[nr])));
                }
            }
            int ntrail = -1;
            ASSERT_EQ(mat__cont_get_ntrailing(c, &ntrail), 0);
            EXPECT_EQ(ntrail, 0);
        }
        mat__cont_free(c);
    }
}

TEST_F(ContInh, IslandNotFirstIsReordered)
{
    /* Holes in box order a, b, c; the island is not the first polygon: the
     * island comes first, its holes in the reverse of their box order. */
    mat_cont_struc *c = fx_cont({sq(500, 100, 50, false), sq(0, 0, 1000, true), sq(100, 100, 50, false),
                                 sq(300, 600, 50, false)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    EXPECT_TRUE(MAT_HDR_GET_INH(c));
    // By x_min the holes sort as 100, 300, 500, and the expected layout lists them as 500, 300,
    // 100 behind the island.
    EXPECT_EQ(layout(c), "I(0,0)H(500,100)H(300,600)H(100,100)");
    EXPECT_EQ(c[2].e.poly.next_isl, -1);
    EXPECT_EQ(c->e.hdr.h_ind_id, -1);
    mat__cont_free(c);
}

TEST_F(ContInh, HoleGoesToTheInnermostIsland)
{
    /* outer island with a hole; an island inside that hole with a hole of
     * its own; every polygon's cells are the same cell */
    mat_cont_struc *c = fx_cont({sq(200, 200, 100, false), sq(0, 0, 1000, true), sq(150, 150, 200, true),
                                 sq(100, 100, 300, false)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    EXPECT_EQ(layout(c), "I(0,0)H(100,100)I(150,150)H(200,200)");
    auto recs = poly_records(c);
    // next_isl holds a record index, not an island number. With four squares the polygons start at
    // 2, 8, 14 and 20, so the outer island must point to 14, and the inner one ends the chain with
    // -1.
    EXPECT_EQ(c[recs[0]].e.poly.next_isl, recs[2]);
    EXPECT_EQ(c[recs[2]].e.poly.next_isl, -1);
    int n = 0;
    ASSERT_EQ(mat__cont_get_nislands(c, &n), 0);
    EXPECT_EQ(n, 2);

    mat_cont_struc *mains = nullptr;
    ASSERT_EQ(mat__cont_get_main_islands(c, &n, &mains), 0);
    // The inner island lies in a hole of the outer one and so is not a main island. The result is
    // a separate contour without the holes, and the caller frees it.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(layout(mains), "I(0,0)");
    EXPECT_TRUE(MAT_HDR_GET_INH(mains));
    mat__cont_free(mains);
    mat__cont_free(c);
}

TEST_F(ContInh, HoleMeetingOneIslandsCellsIsTakenOnItsBox)
{
    /* The hole lies outside the island but in the same cells. */
    mat_cont_struc *c = fx_cont({sq(2000, 2000, 100, false), sq(5000, 0, 1000, true), sq(0, 0, 1000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    // The hole spans 2000 to 2100 and the island 0 to 1000, so no exact containment holds. The
    // layout shows that meeting the cells of one candidate suffices, without a point-in-polygon
    // test.
    EXPECT_EQ(layout(c), "I(0,0)H(2000,2000)I(5000,0)");
    mat__cont_free(c);
}

TEST_F(ContInh, HoleFarFromEveryIslandIsDropped)
{
    mat_cont_struc *c = fx_cont({sq(10000000, 10000000, 100, false), sq(0, 0, 1000, true), sq(5000, 0, 1000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    EXPECT_EQ(layout(c), "I(0,0)I(5000,0)");
    // Dropping the hole is not an error for the caller: the call returns 0, and the one trace of
    // the loss is this logged check.
    EXPECT_EQ(log_recorder::checks(), (std::vector<std::string>{"tov_2d_resp.num > 0"}));
    mat__cont_free(c);
}

TEST_F(ContInh, HoleAtTheIslandsLowerLeftCornerIsKept)
{
    /* Equal x_min and y_min: the island sorts first. */
    mat_cont_struc *c = fx_cont({sq(0, 0, 100, false), sq(5000, 5000, 100, true), sq(0, 0, 1000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    // The hole has to sort after the island that starts at the same corner. The second island
    // makes this a contour with more than one island, where the hole's container has to be
    // searched for.
    EXPECT_EQ(layout(c), "I(0,0)H(0,0)I(5000,5000)");
    mat__cont_free(c);
}

TEST_F(ContInh, SecondCallChangesNothing)
{
    mat_cont_struc *c = fx_cont({sq(500, 100, 50, false), sq(0, 0, 1000, true), sq(100, 100, 50, false),
                                 sq(3000, 0, 1000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    mat_cont_struc *copy = nullptr;
    // The copy is taken after the first call, so the comparison covers the records as well as the
    // pointer: a second call may neither move nor rewrite them.
    ASSERT_EQ(mat__cont_dup(c, &copy), 0);
    mat_cont_struc *before = c;
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    EXPECT_EQ(c, before);
    char same = 0;
    ASSERT_EQ(mat__cont_compare(c, copy, 0, &same), 0);
    EXPECT_EQ(same, 1);
    mat__cont_free(copy);
    mat__cont_free(c);
}

/* The offset engine keeps its work lists from call to call. */
void offset_warm_up()
{
    // One throwaway offset run makes the engine allocate the lists it keeps. The result is of no
    // interest, and both contours are freed so that those lists alone remain.
    mat_cont_struc *p = fx_rect(0, 0, 1000, 1000, true), *out = nullptr;
    mat__poly_shrink(p, -100, &out);
    mat__cont_free(out);
    mat__cont_free(p);
}

TEST_F(ContInh, RetryFromInsideTheHole)
{
    /* A hole in the notch of a U-shaped island whose box holds it, and a
     * second island in its cells: the hole's first point lies in neither,
     * so the search is retried from a point 100 units inside the hole.
     * That point lies in the notch too, outside the island: the hole is
     * dropped with the record; a hole too small to keep a region 100 units
     * inside is dropped without one. */
    offset_warm_up();
    // Takes the baseline again, since the count from SetUp predates the offset engine's lasting
    // lists and TearDown would report them as leaks.
    blocks_ = live_blocks();
    struct {
        int size;
        // Name of the check expected in the log, where an empty string means that nothing may be
        // logged. Moving in 100 units from all sides leaves a 100 unit square of the 300 hole, but
        // nothing of the 100 one.
        const char *check;
    } cases[] = {{300, "container >= 0"}, {100, ""}};
    for (const auto &k : cases) {
        log_recorder::clear();
        // The notch runs from x 300 to 700 above y 300. The holes start at (350, 400), so they lie
        // in the island's box but outside its outline.
        mat_cont_struc *u = fx_poly_pts({{0, 0}, {0, 1000}, {300, 1000}, {300, 300}, {700, 300}, {700, 1000},
                                         {1000, 1000}, {1000, 0}},
                                        true);
        mat_cont_struc *c = fx_cont({u, sq(350, 400, k.size, false), sq(100, 2000, 100, true)});
        EXPECT_EQ(mat__cont_make_inh(&c), 0) << layout(c);
        EXPECT_EQ(layout(c), "I(0,0)I(100,2000)") << k.size;
        std::vector<std::string> want;
        if (*k.check)
            want.push_back(k.check);
        EXPECT_EQ(log_recorder::checks(), want) << k.size;
        mat__cont_free(c);
    }
    /* a hole inside the arm of the island is found on the retry */
    log_recorder::clear();
    mat_cont_struc *u = fx_poly_pts({{0, 0}, {0, 1000}, {300, 1000}, {300, 300}, {700, 300}, {700, 1000},
                                     {1000, 1000}, {1000, 0}},
                                    true);
    mat_cont_struc *c = fx_cont({u, sq(350, 50, 300, false), sq(100, 2000, 100, true)});
    EXPECT_EQ(mat__cont_make_inh(&c), 0) << layout(c);
    EXPECT_EQ(layout(c), "I(0,0)H(350,50)I(100,2000)");
    mat__cont_free(c);
}

TEST_F(ContInh, IslandCopies)
{
    mat_cont_struc *c = fx_cont({sq(0, 0, 1000, true), sq(100, 100, 50, false), sq(2000, 0, 1000, true),
                                 sq(2100, 100, 50, false), sq(2300, 100, 50, false), sq(4000, 0, 1000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    /* islands 0, 1, 2 in turn (the position cache) against fresh calls */
    std::vector<std::string> seq, fresh;
    // Rising island numbers on the same contour let a call continue from the position remembered
    // by the one before it. The results are kept as strings so that they can be compared with the
    // uncached ones below.
    for (int n = 0; n < 3; n++) {
        mat_cont_struc *isl = nullptr;
        ASSERT_EQ(mat__cont_get_island(c, n, &isl), 0);
        seq.push_back(layout(isl));
        EXPECT_TRUE(MAT_HDR_GET_INH(isl));
        // An island in the source chain points to its successor, but the copy holds one island, so
        // the link must be reset and not carried over as a stale record index.
        EXPECT_EQ(isl[2].e.poly.next_isl, -1);
        mat__cont_free(isl);
    }
    // The order 2, 0, 1 goes backwards as well as forwards, and the call on another contour in
    // between takes away the remembered position. The expected list below is therefore seq[2],
    // seq[0], seq[1].
    for (int n : {2, 0, 1}) {
        mat_cont_struc *other = fx_cont({sq(0, 0, 10, true)});
        ASSERT_EQ(mat__cont_make_inh(&other), 0);
        mat_cont_struc *isl = nullptr;
        ASSERT_EQ(mat__cont_get_island(other, 0, &isl), 0); /* the cache now names another contour */
        mat__cont_free(isl);
        mat__cont_free(other);
        ASSERT_EQ(mat__cont_get_island(c, n, &isl), 0);
        fresh.push_back(layout(isl));
        mat__cont_free(isl);
    }
    EXPECT_EQ(seq, (std::vector<std::string>{"I(0,0)H(100,100)", "I(2000,0)H(2300,100)H(2100,100)", "I(4000,0)"}));
    EXPECT_EQ(fresh, (std::vector<std::string>{seq[2], seq[0], seq[1]}));
    mat_cont_struc *isl = nullptr;
    // Island numbers start at 0, so with three islands 3 is the first number out of range. Both it
    // and -1 are refused with an error, and no contour is handed out.
    EXPECT_EQ(mat__cont_get_island(c, 3, &isl), 19001);
    EXPECT_EQ(mat__cont_get_island(c, -1, &isl), 19001);
    mat__cont_free(c);

    /* A polygon is its own island 0. */
    mat_cont_struc *p = sq(0, 0, 10, true);
    // A bare polygon has no header record, and neither has its copy: record 0 of the result is the
    // POLY record itself, not a contour header.
    ASSERT_EQ(mat__cont_get_island(p, 0, &isl), 0);
    EXPECT_EQ(MAT_REC_TYPE(isl), MAT_CONT_TYPE_POLY);
    mat__cont_free(isl);
    EXPECT_EQ(mat__cont_get_island(p, 1, &isl), 19001);
    mat__cont_free(p);
}

TEST_F(ContInh, CacheNeverAnswersForAnotherContourAtTheSameAddress)
{
    // Repeats the free and allocate cycle, because whether the allocator hands out the same
    // address again is up to it.
    for (int round = 0; round < 20; round++) {
        /* a: islands at 0 and 2000; b, of the same size: islands with
         * different extents, so a stale start would show */
        mat_cont_struc *a = fx_cont({sq(0, 0, 1000, true), sq(2000, 0, 1000, true), sq(9000, 0, 10, true)});
        ASSERT_EQ(mat__cont_make_inh(&a), 0);
        mat_cont_struc *isl = nullptr;
        ASSERT_EQ(mat__cont_get_island(a, 0, &isl), 0);
        mat__cont_free(isl);
        const mat_cont_struc *addr = a;
        mat__cont_free(a);
        // Three squares again, so b has as many records as a and its block has a good chance of
        // landing at the address just released.
        mat_cont_struc *b = fx_cont({sq(0, 0, 10, true), sq(5000, 0, 3000, true), sq(9000, 0, 1000, true)});
        ASSERT_EQ(mat__cont_make_inh(&b), 0);
        // The address is compared as a value and not dereferenced after the free. No reuse is
        // merely logged, since the test then still holds but proves less.
        if (round == 0 && b != addr)
            GTEST_LOG_(INFO) << "the address was not reused";
        ASSERT_EQ(mat__cont_get_island(b, 1, &isl), 0);
        EXPECT_EQ(layout(isl), "I(5000,0)");
        mat__cont_free(isl);
        mat__cont_free(b);
    }
}

TEST_F(ContInh, IslandZeroTakesTheIndexOver)
{
    std::vector<mat_cont_struc *> polys = {sq(0, 0, 2000000, true)};
    for (int k = 0; k < 12; k++)
        polys.push_back(sq(1000 + 150000 * k, 1000 + 100000 * k, 50000, false));
    mat_cont_struc *c = fx_cont(polys);
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    const int id = c->e.hdr.h_ind_id;
    ASSERT_NE(id, -1);
    mat_cont_struc *isl = nullptr;
    ASSERT_EQ(mat__cont_get_island(c, 0, &isl), 0);
    // The index moves and is not duplicated: the copy gets the id and the source is left with -1,
    // so a single contour owns it when both are freed. The queries below then have to work through
    // the copy.
    EXPECT_EQ(isl->e.hdr.h_ind_id, id);
    EXPECT_EQ(c->e.hdr.h_ind_id, -1);
    for (int nr : poly_records(isl)) {
        if (nr != 2) {
            EXPECT_EQ(touching(isl, box_of(&isl[nr])), touching_brute(isl, box_of(&isl[nr])));
        }
    }
    mat_cont_struc *none = nullptr;
    // The copy is a complete contour with one island, so asking it for island 1 is out of range.
    EXPECT_EQ(mat__cont_get_island(isl, 1, &none), 19001);
    mat__cont_free(isl);
    mat__cont_free(c);
}

TEST_F(ContInh, IslandCopyWithManyHolesGetsItsOwnIndex)
{
    std::vector<mat_cont_struc *> polys = {sq(0, 0, 1000, true), sq(5000000, 0, 2000000, true)};
    for (int k = 0; k < 11; k++)
        polys.push_back(sq(5001000 + 150000 * k, 1000 + 100000 * k, 50000, false));
    mat_cont_struc *c = fx_cont(polys);
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    // There are 13 polygons, more than enough by count, but the contour has two islands and gets
    // no index.
    EXPECT_EQ(c->e.hdr.h_ind_id, -1);
    mat_cont_struc *isl = nullptr;
    ASSERT_EQ(mat__cont_get_island(c, 1, &isl), 0);
    // The copy holds one island and 11 holes, 12 polygons in all, so it passes the threshold. The
    // index must use the record numbers of the copy, where the island starts at 2, and not those
    // of the source.
    ASSERT_NE(isl->e.hdr.h_ind_id, -1);
    for (int nr : poly_records(isl)) {
        if (nr != 2) {
            EXPECT_EQ(touching(isl, box_of(&isl[nr])), touching_brute(isl, box_of(&isl[nr])));
        }
    }
    mat__cont_free(isl);
    mat__cont_free(c);
}

TEST_F(ContInh, DeleteAndCompact)
{
    std::vector<mat_cont_struc *> polys = {sq(0, 0, 2000000, true)};
    for (int k = 0; k < 14; k++)
        polys.push_back(sq(1000 + 130000 * k, 1000 + 100000 * k, 50000, false));
    mat_cont_struc *c = fx_cont(polys);
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    ASSERT_NE(c->e.hdr.h_ind_id, -1);
    auto recs = poly_records(c);
    ASSERT_EQ(mat__cont_del_hole(c, recs[3]), 0);
    ASSERT_EQ(mat__cont_del_hole(c, recs[7]), 0);
    // Deletion marks records and moves nothing: two squares of 6 records each give 12. Record
    // indices taken before, such as those in recs, stay valid until the contour is compacted.
    EXPECT_EQ(c->e.hdr.ndel, 12);
    EXPECT_EQ(MAT_REC_TYPE(&c[recs[3]]), MAT_CONT_TYPE_DEL);
    // Read after the deletion on purpose: the query uses the deleted hole's own box, the place
    // where a leftover entry in the index would be found.
    const limits gone = box_of(&c[recs[3]]);
    EXPECT_EQ(touching(c, gone), touching_brute(c, gone));
    /* the deleted hole is no longer reported */
    for (int nr : touching(c, gone))
        EXPECT_NE(nr, recs[3]);

    ASSERT_EQ(mat_cont_reset_hole_index(c), 0);
    EXPECT_EQ(c->e.hdr.ndel, 0);
    // Header part of 2, 15 squares of 6 records, less the 12 deleted ones: 80 records are left.
    EXPECT_EQ(c->e.hdr.nrec, 2 + 15 * 6 - 12);
    for (int i = 0; i < c->e.hdr.nrec; i++)
        EXPECT_NE(MAT_REC_TYPE(&c[i]), MAT_CONT_TYPE_DEL);
    for (int nr : poly_records(c))
        if (nr != 2) {
            // Compaction shifts the polygons behind a deleted hole, so record numbers from before
            // are stale. Looking up the box of a hole at its new place must report that new
            // number, which an index left as it was would not do.
            auto hits = touching(c, box_of(&c[nr]));
            EXPECT_EQ(hits, touching_brute(c, box_of(&c[nr])));
            EXPECT_TRUE(std::find(hits.begin(), hits.end(), nr) != hits.end());
        }
    mat__cont_free(c);
}

TEST_F(ContInh, Refusals)
{
    mat_cont_struc *c = fx_cont({sq(0, 0, 1000, true), sq(10, 10, 10, false)});
    int n = 0;
    // The hierarchy calls need the state that mat__cont_make_inh sets up, so before it they are
    // refused, even though the polygons happen to be in the right order already.
    EXPECT_EQ(mat__cont_get_nislands(c, &n), 19001);
    EXPECT_EQ(mat__cont_del_hole(c, 8), 19001);
    EXPECT_EQ(mat__cont_get_ntrailing(c, &n), 19001);
    mat_cont_struc *out = nullptr;
    EXPECT_EQ(mat__cont_get_island(c, 0, &out), 19001);
    EXPECT_EQ(mat__cont_get_main_islands(c, &n, &out), 19001);
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    EXPECT_EQ(mat__cont_del_hole(c, 3), 19001); /* not a polygon's first record */
    EXPECT_EQ(MAT_REC_TYPE(&c[3]), MAT_CONT_TYPE_LIM);
    // The island and hole fill records 2 to 13, so nrec is 14 and is the first index past the end.
    EXPECT_EQ(mat__cont_del_hole(c, c->e.hdr.nrec), 19001);
    EXPECT_EQ(log_internal_count("h_ind < (((mat_cont_struc *) (cont))->e.hdr.nrec)"), 1);
    /* below the records: refused before any record is read, nothing marked */
    const std::vector<mat_cont_struc> kept(c, c + c->e.hdr.nrec);
    for (int below : {-1, -2, -1000000, INT_MIN})
        EXPECT_EQ(mat__cont_del_hole(c, below), 19001) << below;
    EXPECT_EQ(log_internal_count("h_ind >= 0"), 4);
    EXPECT_EQ(memcmp(c, kept.data(), kept.size() * sizeof(mat_cont_struc)), 0);
    ind_list list;
    memset(&list, 0, sizeof list);
    limits box = {0, 0, 10, 10};
    // Two polygons are too few for an index, so there is nothing to query. The list was zeroed but
    // not constructed, and needs no destruct.
    EXPECT_EQ(mat__cont_get_touching_rough(c, &box, &list), 19001);
    EXPECT_EQ(mat__cont_get_ntrailing(c, &n), 19001);
    EXPECT_EQ(mat_cont_compact_deleted(c->e.hdr.nrec, c), 19001);
    mat__cont_free(c);
    /* no island to chain */
    c = fx_cont({sq(10, 10, 10, false)});
    // The contour holds a lone hole and has not been through mat__cont_make_inh, so the search for
    // a last island finds none and the log names that check.
    EXPECT_EQ(mat_cont_relink_islands(c), 19001);
    EXPECT_EQ(log_internal_count("last_isl > 0 && last_isl < nrec"), 1);
    mat__cont_free(c);
    EXPECT_EQ(mat__cont_make_inh(nullptr), 19001);
}

/* ------------------------------------------------------------------ */
/* random nestings against Boost.Geometry                               */
/* ------------------------------------------------------------------ */

namespace {

// Generates nested polygons along with the known answer. The three vectors run in parallel, and
// the number returned by add is the index into all of them. The rng is a reference, so one seed
// drives all cases in turn.
struct Gen {
    Rng &rng;
    std::vector<std::vector<point>> polys; /* clockwise islands, ccw holes */
    std::vector<bool> island;
    std::vector<int> parent; /* generating container, -1 for top islands */

    explicit Gen(Rng &r) : rng(r) {}

    /* A rectangle or a diamond inside the box; children go into `inner`. */
    int add(long long x0, long long y0, long long x1, long long y1, bool isl, int par, long long *inner)
    {
        std::vector<point> pts;
        const bool diamond = rng.range(0, 2) == 0;
        const long long mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        if (diamond) {
            pts = {{(int)x0, (int)my}, {(int)mx, (int)y1}, {(int)x1, (int)my}, {(int)mx, (int)y0}};
            // The box of half the size fits in the diamond with its corners on the edges, and the
            // 2 units pull them inside. For a box 0 to 400 inner is 102 to 298, and corner (102,
            // 102) is 98 + 98 = 196 from the centre, below 200.
            inner[0] = x0 + (x1 - x0) / 4 + 2;
            inner[1] = y0 + (y1 - y0) / 4 + 2;
            inner[2] = x1 - (x1 - x0) / 4 - 2;
            inner[3] = y1 - (y1 - y0) / 4 - 2;
        } else {
            pts = {{(int)x0, (int)y0}, {(int)x0, (int)y1}, {(int)x1, (int)y1}, {(int)x1, (int)y0}};
            inner[0] = x0 + 2;
            inner[1] = y0 + 2;
            inner[2] = x1 - 2;
            inner[3] = y1 - 2;
        }
        /* a random first vertex */
        std::rotate(pts.begin(), pts.begin() + rng.range(0, 3), pts.end());
        // The points are listed clockwise, as islands need them. Holes are reversed after the
        // rotation, so the first vertex varies for both kinds.
        if (!isl)
            std::reverse(pts.begin(), pts.end());
        polys.push_back(pts);
        island.push_back(isl);
        parent.push_back(par);
        return (int)polys.size() - 1;
    }

    /* Children of the given kind laid out in a grid inside the box. */
    void fill(const long long *box, bool isl, int par, int depth)
    {
        // The top island is made by the caller and fill starts at depth 1, so a nesting has at
        // most four levels: island, hole, island, hole.
        if (depth >= 4)
            return;
        const int nx = (int)rng.range(1, 3), ny = (int)rng.range(1, 3);
        const long long w = (box[2] - box[0]) / nx, h = (box[3] - box[1]) / ny;
        if (w < 40 || h < 40)
            return;
        for (int i = 0; i < nx; i++)
            for (int j = 0; j < ny; j++) {
                if (rng.range(0, 3) == 0)
                    continue;
                const long long cx0 = box[0] + i * w, cy0 = box[1] + j * h;
                // The margin is up to a tenth of the shorter cell side plus one, and at least 1 on
                // each side. Siblings thus stay apart and children do not touch their container,
                // which keeps the innermost island unambiguous.
                const long long m = std::min(w, h) / 10 + 1;
                long long x0 = cx0 + rng.range(1, m), y0 = cy0 + rng.range(1, m);
                long long x1 = cx0 + w - rng.range(1, m), y1 = cy0 + h - rng.range(1, m);
                long long inner[4];
                int k = add(x0, y0, x1, y1, isl, par, inner);
                // The kind flips at each level, so a hole's children are islands and the recorded
                // parent of a hole is the island directly around it.
                fill(inner, !isl, k, depth + 1);
            }
    }
};

BPoly to_boost(const std::vector<point> &pts)
{
    BPoly p;
    for (const point &q : pts)
        bg::append(p.outer(), BPt(q.x, q.y));
    // The holes come in counter-clockwise, while BPoly is declared clockwise. Correcting the
    // orientation lets within and area treat both kinds alike.
    bg::correct(p);
    return p;
}

} // namespace

TEST(ContInhOracle, RandomNestingsAgainstWithin)
{
    // The fixed seed makes the cases repeatable, so the case number k in a failure message leads
    // back to the same nesting.
    Rng rng(11);
    const int n = test_count(1000, 150);
    int checked = 0, general = 0;
    for (int k = 0; k < n; k++) {
        Gen g(rng);
        const int tops = (int)rng.range(1, 4);
        const long long span = rng.range(100000, 3000000);
        for (int t = 0; t < tops; t++) {
            long long inner[4];
            // The top islands stand in a row 1000 units apart, so none of them overlap. With a
            // span of 100000 they start at 0, 101000, 202000 and 303000.
            const long long x0 = t * (span + 1000);
            const int top = g.add(x0, 0, x0 + span, span, true, -1, inner);
            g.fill(inner, false, top, 1);
        }
        /* the polygons in random order */
        std::vector<int> order(g.polys.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = (int)i;
        std::shuffle(order.begin(), order.end(), rng.g);
        std::vector<mat_cont_struc *> polys;
        for (int i : order)
            polys.push_back(fx_poly_pts(g.polys[i], g.island[i]));
        mat_cont_struc *c = fx_cont(polys);
        /* the reference (a temporary 2-D box index) gives the same records */
        mat_cont_struc *ref = nullptr;
        // The copy has to be made before the hierarchy is built, because both runs must start from
        // the same shuffled order.
        ASSERT_EQ(mat__cont_dup(c, &ref), 0);
        mat_cont_inh_set_reference(1);
        const int ref_st = mat__cont_make_inh(&ref);
        // The switch stays set until it is cleared, so it is put back before the status is
        // asserted. Otherwise a failed assertion would leave the reference method on for whatever
        // runs next.
        mat_cont_inh_set_reference(0);
        ASSERT_EQ(ref_st, 0);
        ASSERT_EQ(mat__cont_make_inh(&c), 0) << k;
        ASSERT_TRUE(MAT_HDR_GET_INH(c));
        ASSERT_EQ(ref->e.hdr.nrec, c->e.hdr.nrec);
        // Record 0 is left out because the header holds the index id, which need not agree between
        // two contours. The polygon records must match byte by byte.
        EXPECT_EQ(memcmp(&ref[1], &c[1], (size_t)(c->e.hdr.nrec - 1) * sizeof(mat_cont_struc)), 0) << k;
        mat__cont_free(ref);
        // Counts the cases with more than one island, in which a hole has several possible
        // containers.
        general += c[2].e.poly.next_isl != -1;

        /* polygons by first vertex */
        std::map<std::pair<int, int>, int> by_first;
        // The hierarchy reorders the polygons, so the first vertex serves as the key back to the
        // generator's number. Disjoint siblings and strict nesting keep these vertices distinct.
        for (size_t i = 0; i < g.polys.size(); i++)
            by_first[{g.polys[i][0].x, g.polys[i][0].y}] = (int)i;
        std::vector<BPoly> bpoly;
        for (auto &p : g.polys)
            bpoly.push_back(to_boost(p));

        // In a built hierarchy a hole belongs to the last island before it in record order, so
        // remembering that island while walking is enough. A hole in front of all islands would be
        // compared as -1.
        int container = -1, count = 0;
        for (int nr : poly_records(c)) {
            const point f = c[nr + 2].e.seg.ps;
            const int i = by_first.at({f.x, f.y});
            count++;
            if (g.island[i]) {
                container = i;
                continue;
            }
            /* the innermost island holding the hole's first point */
            int expect = -1;
            double best = 0;
            for (size_t j = 0; j < g.polys.size(); j++) {
                if (!g.island[j] || !bg::within(BPt(f.x, f.y), bpoly[j]))
                    continue;
                // Islands that hold the same point are nested here, so the one with the smallest
                // area is the innermost. A best of 0 is not compared, as expect is still -1 then.
                double a = fabs(bg::area(bpoly[j]));
                if (expect < 0 || a < best) {
                    expect = (int)j;
                    best = a;
                }
            }
            // Tests the test itself: if the generator's parent and the Boost answer differ, the
            // fault is not in the hierarchy code.
            EXPECT_EQ(expect, g.parent[i]) << "generator and oracle disagree, case " << k;
            EXPECT_EQ(container, expect) << "case " << k << " hole " << i;
            checked++;
        }
        EXPECT_EQ(count, (int)g.polys.size()) << "no polygon dropped, case " << k;
        /* the chain walks the islands in record order */
        int nisl = 0;
        ASSERT_EQ(mat__cont_get_nislands(c, &nisl), 0);
        EXPECT_EQ(nisl, (int)std::count(g.island.begin(), g.island.end(), true));
        if (c->e.hdr.h_ind_id != -1) {
            for (int nr : poly_records(c))
                EXPECT_EQ(touching(c, box_of(&c[nr])), touching_brute(c, box_of(&c[nr])));
        }
        mat__cont_free(c);
    }
    // Guards against a run that passes because the generator made hardly any holes, and the next
    // check does the same for contours with several islands.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(general, n / 3);
}
