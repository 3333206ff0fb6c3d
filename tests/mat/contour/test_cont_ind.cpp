/* Operations on a contour in the indexed form: the touch test, the shape
 * resize, holes added, the main island cut and replaced, trailing islands,
 * and the shape intersection, driven in the boolean engine's pattern and
 * held against GEOS. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/cont_geos.h"
#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_ind.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"
#include "tov/tov_mem.h"

namespace {


// Holds the list that the touch queries fill with record indices. It is built anew for each test
// and released in TearDown, so tests neither share nor free it.
class ContInd : public ::testing::Test {
  protected:
    void SetUp() override
    {
        cont_warm_up();
        log_clear();
        ASSERT_EQ(tov__sort_ind_list_construct(&tl_, 10, 100), 0);
    }
    void TearDown() override { tov__sort_ind_list_destruct(&tl_); }
    ind_list tl_;
};

/* A plane: one square island of side `side` with n square holes of side
 * `hs` on a grid, in the indexed form. */
mat_cont_struc *plane(int side, int n, int hs)
{
    std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, side, side, true)};
    // The grid is the smallest square that holds n. For side 1000000 and 16 holes there are 4 per
    // row with a pitch of 200000, so the holes start at 200000, 400000, 600000 and 800000. hs must
    // stay below the pitch or neighbours would overlap.
    int per_row = (int)ceil(sqrt((double)n));
    int pitch = side / (per_row + 1);
    for (int k = 0; k < n; k++) {
        int x = pitch * (1 + k % per_row), y = pitch * (1 + k / per_row);
        polys.push_back(fx_rect(x, y, x + hs, y + hs, false));
    }
    mat_cont_struc *c = fx_cont(polys);
    EXPECT_EQ(mat__cont_make_inh(&c), 0);
    return c;
}

shape circle(int x, int y, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = {{x, y}, r};
    return s;
}

shape rect(int x, int y, int w, int h)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_RECT;
    s.s.rect = {{x, y}, w, h};
    return s;
}

shape line(int x0, int y0, int x1, int y1, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg = {{x0, y0}, {x1, y1}};
    s.s.line.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    return s;
}

// The shape only borrows the contour: the pointer is stored, not the records, so c must outlive
// each use of the shape.
shape cont_shape(mat_cont_struc *c)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    s.s.cont = c;
    return s;
}

std::vector<int> list_of(const ind_list &l) { return std::vector<int>(l.ind, l.ind + l.num); }

bool is_ind(const mat_cont_struc *c)
{
    // Starting from 0 makes a failed query read as "not indexed".
    char v = 0;
    EXPECT_EQ(mat__cont_is_ind_inh(c, &v), 0);
    return v != 0;
}

/* The holes of the main island (record indices), read from the records. */
std::vector<int> main_holes(const mat_cont_struc *c)
{
    std::vector<int> out;
    // Records 0 and 1 are the contour's header and limits, and record 2 is the main island's head.
    // Its holes run up to the next island, or to the end of the records when next_isl is -1.
    int end = c[2].e.poly.next_isl == -1 ? c->e.hdr.nrec : c[2].e.poly.next_isl;
    // The first hole can start right after the island's head, limits and edges: at 2 + 4 + 2 = 8
    // for a square, with further holes at 14, 20 and so on.
    for (int i = 2 + c[2].e.poly.nedge + 2; i < end;) {
        // Deleting a hole leaves its records in place, so stretches without a polygon head can lie
        // between holes. They are passed one record at a time, because they offer no edge count to
        // jump by.
        if (MAT_REC_TYPE(&c[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        out.push_back(i);
        i += c[i].e.poly.nedge + 2;
    }
    return out;
}

/* The index answers exactly as a brute-force cell test over the main
 * island's holes. */
void expect_index_exact(const mat_cont_struc *c, Rng &rng, int queries)
{
    ind_list l;
    ASSERT_EQ(tov__sort_ind_list_construct(&l, 10, 100), 0);
    std::vector<int> holes = main_holes(c);
    const limits &all = c[1].e.lim.limits;
    for (int q = 0; q < queries; q++) {
        int x = (int)rng.range(all.x_min, all.x_max), y = (int)rng.range(all.y_min, all.y_max);
        limits box = {x, y, x + (int)rng.range(0, 300000), y + (int)rng.range(0, 300000)};
        ASSERT_EQ(mat__cont_get_touching_rough(c, &box, &l), 0);
        // Sets make the comparison independent of the order in which the index lists its answers.
        std::set<int> got(l.ind, l.ind + l.num);
        std::set<int> want;
        // The query box and the holes are both rounded out to cells, since the rough test answers
        // by cell. A hole that shares a cell with the box without touching it is therefore
        // expected in the answer, and leaving it out would be an error too.
        int qc[4] = {tov_2d_cell_lo(box.x_min), tov_2d_cell_lo(box.y_min), tov_2d_cell_hi(box.x_max),
                     tov_2d_cell_hi(box.y_max)};
        for (int h : holes) {
            const limits &b = c[h + 1].e.lim.limits;
            int hc[4] = {tov_2d_cell_lo(b.x_min), tov_2d_cell_lo(b.y_min), tov_2d_cell_hi(b.x_max),
                         tov_2d_cell_hi(b.y_max)};
            // Two boxes meet when their ranges overlap in x and in y. The ends are inclusive, so
            // sharing one border cell is enough.
            if (hc[0] <= qc[2] && qc[0] <= hc[2] && hc[1] <= qc[3] && qc[1] <= hc[3])
                want.insert(h);
        }
        ASSERT_EQ(got, want) << "query " << q;
    }
    tov__sort_ind_list_destruct(&l);
}

/* One shape subtracted in the engine's pattern.  *used receives the shape
 * as resized.  Returns 0 or the failing status. */
int subtract_indexed(mat_cont_struc **c, const shape &s, ind_list *tl, mat_cont_struc **add, shape *used)
{
    // Works on a copy, since the adjustment may resize the shape. Callers must compare against
    // *used and not s, or they would expect a slightly different cut.
    shape w = s;
    int outside = 0;
    int st = mat__cont_ind_adjust_shape(*c, &w, tl, &outside);
    if (st != 0)
        return st;
    *used = w;
    // With nothing touched, the shape is either outside, where there is nothing to remove, or in
    // free plane, where it becomes a hole of its own.
    if (tl->num == 0)
        return outside ? 0 : mat__cont_ind_add_hole(c, &w, add);
    // Index 2 is the main island's head, so here the shape crosses the outline and no hole.
    if (tl->num == 1 && tl->ind[0] == 2)
        return mat__cont_ind_cut_island(c, &w, add);
    /* holes touched: the shape united with them */
    bool crossed = tl->ind[tl->num - 1] == 2;
    int nh = tl->num - (crossed ? 1 : 0);
    std::vector<cont_op> ops(nh + 1);
    memset(ops.data(), 0, ops.size() * sizeof(cont_op));
    ops[0].shape = w;
    ops[0].op = 1;
    std::vector<mat_cont_struc *> copies;
    for (int k = 0; k < nh; k++) {
        mat_cont_struc *copy = nullptr;
        if ((st = mat__cont_dup(&(*c)[tl->ind[k]], &copy)) != 0)
            return st;
        // A hole runs the opposite way to an island, so the copy is reversed to count as a filled
        // area in the union.
        mat__poly_change_dir(copy);
        copies.push_back(copy);
        ops[k + 1].shape = cont_shape(copy);
        ops[k + 1].op = 1;
    }
    mat_cont_struc *uni = nullptr;
    st = mat__cop_do(ops.data(), nh + 1, &uni, nullptr);
    // The copies are freed before the status is looked at, so a failed union does not leak them.
    for (auto *p : copies)
        mat__cont_free(p);
    if (st != 0)
        return st;
    // Deletion leaves the other records where they are, so the remaining indices in tl stay valid
    // through the loop. It has to come before the united shape is put in, as that may move
    // records.
    for (int k = 0; k < nh && st == 0; k++)
        st = mat__cont_del_hole(*c, tl->ind[k]);
    std::vector<const mat_cont_struc *> pieces = polys_of(uni);
    if (st == 0 && !pieces.empty()) {
        shape first = cont_shape((mat_cont_struc *)pieces[0]);
        // If the outline was crossed, the united shape is cut from the island; otherwise it
        // becomes one larger hole in place of those deleted.
        st = crossed ? mat__cont_ind_cut_island(c, &first, add) : mat__cont_add_hole(c, &first);
    }
    // Asked again, because a cut into pieces of similar size makes the contour leave the indexed
    // form, and the remaining pieces then need the plain calls.
    bool indexed = st == 0 && is_ind(*c);
    for (size_t k = 1; st == 0 && k < pieces.size(); k++) {
        mat_cont_struc *p = (mat_cont_struc *)pieces[k];
        if (MAT_POLY_GET_ISLAND(p)) {
            shape ps = cont_shape(p);
            st = indexed ? mat__cont_add_hole(c, &ps) : mat__cont_add_phys_poly(p, c);
        } else {
            // A hole in the union is a bit of plane that the shape and the touched holes enclose.
            // It stays standing, so it is reversed into an island.
            mat__poly_change_dir(p);
            if (indexed) {
                // The contour for split-off islands is created on first need, so it stays null
                // when there are none. The caller owns it.
                if (!*add)
                    mat__cont_create(300, add);
                st = mat__cont_add_phys_poly(p, add);
            } else {
                st = mat__cont_add_phys_poly(p, c);
            }
        }
    }
    // The pieces point into the union's records, so it can be freed only after the last of them
    // has been used.
    mat__cont_free(uni);
    return st;
}

} // namespace

TEST_F(ContInd, NewHoleIsFoundAgain)
{
    mat_cont_struc *c = plane(1000000, 16, 10000);
    ASSERT_TRUE(is_ind(c));
    mat_cont_struc *add = nullptr;
    // The circle spans 480000 to 520000 in x, between the hole columns at 400000 and 600000, so
    // the query finds nothing and the shape is not outside.
    shape s = circle(500000, 510000, 20000);
    int outside = 0;
    ASSERT_EQ(mat__cont_get_touching(c, &s, &tl_, &outside), 0);
    EXPECT_EQ(tl_.num, 0);
    EXPECT_EQ(outside, 0);
    // The new hole is appended, so the record count before the call is the index its head gets.
    int at = c->e.hdr.nrec;
    ASSERT_EQ(mat__cont_ind_add_hole(&c, &s, &add), 0);
    EXPECT_EQ(add, nullptr);
    EXPECT_TRUE(is_ind(c));
    EXPECT_FALSE(MAT_POLY_GET_ISLAND(&c[at]));
    ASSERT_EQ(mat__cont_get_touching(c, &s, &tl_, &outside), 0);
    EXPECT_EQ(list_of(tl_), std::vector<int>{at});
    mat__cont_free(c);
}

TEST_F(ContInd, OutsideShape)
{
    mat_cont_struc *c = plane(1000000, 16, 10000);
    // An empty list alone does not tell a shape beyond the island from one in free plane; the
    // outside flag does.
    shape s = circle(1500000, 500000, 20000);
    int outside = 0;
    ASSERT_EQ(mat__cont_get_touching(c, &s, &tl_, &outside), 0);
    EXPECT_EQ(tl_.num, 0);
    EXPECT_EQ(outside, 1);
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cont_shape_int_indinh(&s, c, &res), 0);
    // An empty result is still a contour, with just its header and limits records, and has to be
    // freed.
    EXPECT_EQ(res->e.hdr.nrec, 2);
    mat__cont_free(res);
    mat__cont_free(c);
}

TEST_F(ContInd, AdjustSteps)
{
    /* a circle touching a hole at one point shrinks by 50 units of
     * diameter per step */
    mat_cont_struc *c = plane(1000000, 16, 10000);
    std::vector<int> holes = main_holes(c);
    const limits hb = c[holes[5] + 1].e.lim.limits;
    // The centre is exactly one radius to the right of the hole, so the circle meets its side in a
    // single point. One step takes 25 off the radius, from 20000 to 19975, and the hole is no
    // longer touched.
    shape s = circle(hb.x_max + 20000, (hb.y_min + hb.y_max) / 2, 20000);
    int outside = 0;
    ASSERT_EQ(mat__cont_ind_adjust_shape(c, &s, &tl_, &outside), 0);
    EXPECT_EQ(s.s.circle.r, 19975);
    EXPECT_EQ(tl_.num, 0);
    /* a line touching the island's outline from inside at one point grows
     * by 5 units of width, made even */
    shape l = line(500000, 200000, 500000, 1000, 1000);
    ASSERT_EQ(mat__cont_ind_adjust_shape(c, &l, &tl_, &outside), 0);
    EXPECT_EQ(l.s.line.w, MAT_W_MAKE(1002, MAT_CAP_ROUND));
    EXPECT_EQ(list_of(tl_), std::vector<int>{2});
    mat__cont_free(c);
}

TEST_F(ContInd, CutKeepsTheDominantPiece)
{
    /* a cut whose small part has at most a fifth of the big part's box */
    mat_cont_struc *c = plane(1000000, 16, 10000);
    mat_cont_struc *add = nullptr;
    // The strip leaves 0 to 850000 and 900000 to 1000000. The small part is 100000 wide against
    // 850000, under a fifth, and the last hole column ends at 810000, so no hole is touched.
    shape cut = rect(850000, -100000, 50000, 1200000);
    int outside = 0;
    ASSERT_EQ(mat__cont_ind_adjust_shape(c, &cut, &tl_, &outside), 0);
    ASSERT_EQ(list_of(tl_), std::vector<int>{2});
    ASSERT_EQ(mat__cont_ind_cut_island(&c, &cut, &add), 0);
    EXPECT_TRUE(is_ind(c));
    // Record 3 holds the main island's limits: the big part stays in place as the main island, and
    // the small one goes to add.
    EXPECT_EQ(c[3].e.lim.limits.x_max, 850000);
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(polys_of(add).size(), 1u);
    EXPECT_EQ(polys_of(add)[0][1].e.lim.limits.x_min, 900000);
    /* appended as a trailing island */
    ASSERT_EQ(mat__cont_add_trailing_islands(&c, add), 0);
    int ntr = 0;
    ASSERT_EQ(mat__cont_get_ntrailing(c, &ntr), 0);
    EXPECT_EQ(ntr, 1);
    /* the indexed hole add refuses a contour with trailing islands */
    log_clear();
    shape s = circle(100000, 500000, 1000);
    EXPECT_EQ(mat__cont_ind_add_hole(&c, &s, &add), 19001);
    EXPECT_EQ(log_internal_count("no trailing islands"), 1);
    EXPECT_EQ(mat__cont_add_hole(&c, &s), 19001);
    /* removing them restores the contour */
    ASSERT_EQ(mat__cont_del_trailing(c), 0);
    ASSERT_EQ(mat__cont_get_ntrailing(c, &ntr), 0);
    EXPECT_EQ(ntr, 0);
    mat__cont_free(add);
    mat__cont_free(c);

    /* equal halves: the contour leaves the indexed form */
    c = plane(1000000, 16, 10000);
    add = nullptr;
    // The strip at 480000 to 520000 leaves two parts 480000 wide, so neither dominates. Both stay
    // in c, with all 16 holes, and nothing goes to add.
    shape half = rect(480000, -100000, 40000, 1200000);
    ASSERT_EQ(mat__cont_ind_cut_island(&c, &half, &add), 0);
    EXPECT_FALSE(is_ind(c));
    EXPECT_FALSE(MAT_HDR_GET_INH(c));
    EXPECT_EQ(add, nullptr);
    int nisl = 0, nholes = 0, nedges = 0;
    ASSERT_EQ(mat__cont_holes_isls(c, &nholes, &nisl, &nedges), 0);
    EXPECT_EQ(nisl, 2);
    EXPECT_EQ(nholes, 16);
    mat__cont_free(c);

    /* a shape covering the whole island leaves no island */
    c = plane(1000000, 16, 10000);
    // Reaches 10 units past the island on each side, so no sliver of it can remain along the
    // border.
    shape all = rect(-10, -10, 1000020, 1000020);
    ASSERT_EQ(mat__cont_ind_cut_island(&c, &all, &add), 0);
    EXPECT_FALSE(is_ind(c));
    ASSERT_EQ(mat__cont_holes_isls(c, &nholes, &nisl, &nedges), 0);
    EXPECT_EQ(nisl, 0);
    mat__cont_free(c);
}

TEST_F(ContInd, LongerOutlineMovesHolesInItsWay)
{
    mat_cont_struc *c = plane(1000000, 16, 10000);
    std::vector<int> before = main_holes(c);
    /* a new outline of 40 edges */
    std::vector<point> pts;
    // The list comes to 42 points, so with head and limits the outline takes 44 records where the
    // square took 6. It fills records 2 to 45, while the holes started at 8 in steps of 6, so the
    // first seven are in its way and have to move without being lost or dropped from the index.
    for (int k = 0; k < 20; k++)
        pts.push_back({0, k * 50000});
    pts.push_back({0, 1000000});
    pts.push_back({1000000, 1000000});
    for (int k = 19; k > 0; k--)
        pts.push_back({1000000, k * 50000});
    pts.push_back({1000000, 0});
    mat_cont_struc *poly = fx_poly_pts(pts, true);
    ASSERT_EQ(mat_cont_ind_replace_island(&c, poly), 0);
    EXPECT_EQ(c[2].e.poly.nedge, poly->e.poly.nedge);
    EXPECT_TRUE(is_ind(c));
    std::vector<int> after = main_holes(c);
    EXPECT_EQ(after.size(), before.size());
    Rng rng(7);
    expect_index_exact(c, rng, 200);
    mat__cont_free(poly);
    mat__cont_free(c);
}

TEST_F(ContInd, TrailingIslandTakesSurroundedHoles)
{
    mat_cont_struc *c = plane(1000000, 16, 10000);
    std::vector<int> holes = main_holes(c);
    const limits h0 = c[holes[0] + 1].e.lim.limits;
    const limits h1 = c[holes[1] + 1].e.lim.limits;
    // A frame 100 units outside the first two holes, which are neighbours in the bottom row, so it
    // surrounds these two and no other.
    mat_cont_struc *isl = fx_rect(h0.x_min - 100, h0.y_min - 100, h1.x_max + 100, h1.y_max + 100, true);
    ASSERT_EQ(mat_cont_add_trailing_island(isl, &c), 0);
    int ntr = 0;
    ASSERT_EQ(mat__cont_get_ntrailing(c, &ntr), 0);
    EXPECT_EQ(ntr, 1);
    // The two holes leave the main island but are not lost: the count over the whole contour
    // further down is still 16.
    EXPECT_EQ(main_holes(c).size(), holes.size() - 2);
    limits q = {h0.x_min, h0.y_min, h1.x_max, h1.y_max};
    ASSERT_EQ(mat__cont_get_touching_rough(c, &q, &tl_), 0);
    // The old index entries must go as well, or a query would still give the main island holes
    // that now belong to the trailing one.
    for (int i = 0; i < tl_.num; i++)
        EXPECT_TRUE(tl_.ind[i] != holes[0] && tl_.ind[i] != holes[1]);
    int nisl = 0, nholes = 0, nedges = 0;
    ASSERT_EQ(mat__cont_holes_isls(c, &nholes, &nisl, &nedges), 0);
    EXPECT_EQ(nholes, 16);
    mat__cont_free(isl);
    mat__cont_free(c);

    /* 21001 for a null island contour */
    c = plane(1000000, 16, 10000);
    EXPECT_EQ(mat__cont_add_trailing_islands(&c, nullptr), 21001);
    mat__cont_free(c);
}

TEST_F(ContInd, DelTrailingCompactsAboveAThousand)
{
    mat_cont_struc *c = plane(4000000, 400, 10000);
    std::vector<int> holes = main_holes(c);
    int nrec = c->e.hdr.nrec;
    /* 150 holes of 6 records: 900 deleted, nothing moves */
    for (int k = 0; k < 150; k++)
        ASSERT_EQ(mat__cont_del_hole(c, holes[k]), 0);
    ASSERT_EQ(mat__cont_del_trailing(c), 0);
    EXPECT_EQ(c->e.hdr.nrec, nrec);
    EXPECT_EQ(c->e.hdr.ndel, 900);
    // Fifty more holes bring the deleted records to 1200, and now the records are closed up: nrec
    // falls by 1200 and ndel returns to 0. The indices in holes are stale from then on, which is
    // why the index is checked against a fresh reading.
    for (int k = 150; k < 200; k++)
        ASSERT_EQ(mat__cont_del_hole(c, holes[k]), 0);
    ASSERT_EQ(mat__cont_del_trailing(c), 0);
    EXPECT_EQ(c->e.hdr.ndel, 0);
    EXPECT_EQ(c->e.hdr.nrec, nrec - 1200);
    EXPECT_TRUE(is_ind(c));
    Rng rng(11);
    expect_index_exact(c, rng, 200);
    mat__cont_free(c);
}

TEST_F(ContInd, SubtractManyShapesAgainstGeos)
{
    Geos g;
    Rng rng(2024);
    const int nholes = sized(5000, 2000, 500), nshapes = sized(1000, 300, 100);
    const int side = 10000000;
    mat_cont_struc *c = plane(side, nholes, 20000);
    ASSERT_TRUE(is_ind(c));
    GEOSGeometry *expect = g.region(c);
    mat_cont_struc *add = nullptr;
    std::vector<GEOSGeometry *> used;
    for (int k = 0; k < nshapes; k++) {
        shape s;
        // Shapes may start up to 50000 outside the plane, so some cross the outline and some miss
        // it.
        int x = (int)rng.range(-50000, side + 50000), y = (int)rng.range(-50000, side + 50000);
        switch (k % 3) {
        case 0:
            s = circle(x, y, (int)rng.range(5000, 60000));
            break;
        case 1:
            s = line(x, y, x + (int)rng.range(-100000, 100000), y + (int)rng.range(-100000, 100000),
                     (int)rng.range(2000, 20000));
            break;
        default:
            s = rect(x, y, (int)rng.range(5000, 80000), (int)rng.range(5000, 80000));
            break;
        }
        shape u = s;
        // The contour may leave the indexed form after any cut. From then on the shapes go through
        // the general subtraction, which needs them as contours.
        if (is_ind(c)) {
            ASSERT_EQ(subtract_indexed(&c, s, &tl_, &add, &u), 0) << "shape " << k;
        } else {
            mat_cont_struc *sc = nullptr;
            ASSERT_EQ(mat__cont_shape(&s, &sc), 0);
            ASSERT_EQ(mat__cont_subtract_poly(sc, &c), 0);
            mat__cont_free(sc);
        }
        // The region is built from the shape as resized, since that is what was really removed.
        used.push_back(g.shape_region(&u));
    }
    // Split-off islands are gathered in add during the loop and appended only now, because the
    // indexed hole add refuses a contour with trailing islands.
    if (add) {
        ASSERT_EQ(mat__cont_add_trailing_islands(&c, add), 0);
        mat__cont_free(add);
    }
    /* Compared tile by tile (the overlays of GEOS grow faster than their
     * input): in each tile the plane less the shapes that reach it. */
    GEOSGeometry *got = g.region(c);
    const int tiles = 16;
    // The tiles cover -100000 to 10100000 in both directions, 637500 units each, so the whole
    // plane lies within them.
    const double step = (side + 200000.0) / tiles, lo = -100000.0;
    // The tolerance is two units along the plane's boundary and that of every shape used. It is
    // summed over the whole run, since the tiles' differences are summed as well.
    double sym = 0, perimeter = g.length(expect);
    for (GEOSGeometry *u : used)
        perimeter += g.length(u);
    for (int tx = 0; tx < tiles; tx++) {
        for (int ty = 0; ty < tiles; ty++) {
            double x0 = lo + tx * step, y0 = lo + ty * step, x1 = x0 + step, y1 = y0 + step;
            std::vector<GEOSGeometry *> near;
            for (GEOSGeometry *u : used) {
                double ux0, uy0, ux1, uy1;
                GEOSGeom_getXMin_r(g.h, u, &ux0);
                GEOSGeom_getYMin_r(g.h, u, &uy0);
                GEOSGeom_getXMax_r(g.h, u, &ux1);
                GEOSGeom_getYMax_r(g.h, u, &uy1);
                if (ux0 <= x1 && x0 <= ux1 && uy0 <= y1 && y0 <= uy1)
                    near.push_back(GEOSClipByRect_r(g.h, u, x0, y0, x1, y1));
            }
            GEOSGeometry *plane_t = GEOSClipByRect_r(g.h, expect, x0, y0, x1, y1);
            // With no shape near, want_t is plane_t itself. Otherwise plane_t is destroyed in the
            // branch below, so each geometry is freed exactly once.
            GEOSGeometry *want_t = plane_t;
            if (!near.empty()) {
                GEOSGeometry *coll = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, near.data(),
                                                                 (unsigned)near.size());
                GEOSGeometry *cut = GEOSUnaryUnion_r(g.h, coll);
                want_t = GEOSDifference_r(g.h, plane_t, cut);
                // The collection owns the clipped pieces in near, so destroying it frees them too.
                GEOSGeom_destroy_r(g.h, coll);
                GEOSGeom_destroy_r(g.h, cut);
                GEOSGeom_destroy_r(g.h, plane_t);
            }
            GEOSGeometry *got_t = GEOSClipByRect_r(g.h, got, x0, y0, x1, y1);
            sym += g.sym_area(got_t, want_t);
            GEOSGeom_destroy_r(g.h, got_t);
            GEOSGeom_destroy_r(g.h, want_t);
        }
    }
    EXPECT_LE(sym, perimeter * 2.0);
    if (is_ind(c))
        expect_index_exact(c, rng, 300);
    /* and the contour is valid: no crossings, no misplaced polygon */
    int nviol = -1;
    int *types = nullptr;
    shape *marks = nullptr;
    ASSERT_EQ(mat__cont_validate_control(c, 0, 0, 0, 0, 0, 0, &nviol, &types, &marks), 0);
    EXPECT_EQ(nviol, 0);
    // The two result arrays are the caller's to free, also when there are no violations.
    TOV_FREE(types);
    TOV_FREE(marks);
    for (GEOSGeometry *x : used)
        GEOSGeom_destroy_r(g.h, x);
    GEOSGeom_destroy_r(g.h, expect);
    GEOSGeom_destroy_r(g.h, got);
    mat__cont_free(c);
}

TEST_F(ContInd, ShapeIntersectionAgainstGeos)
{
    Geos g;
    Rng rng(77);
    const int n = sized(1000, 300, 60);
    const int side = 2000000;
    mat_cont_struc *c = plane(side, 400, 30000);
    // Built once for all rounds: the intersection only reads the contour, which therefore stays
    // the same throughout.
    GEOSGeometry *region = g.region(c);
    for (int k = 0; k < n; k++) {
        int x = (int)rng.range(-100000, side + 100000), y = (int)rng.range(-100000, side + 100000);
        shape s = k % 2 ? circle(x, y, (int)rng.range(5000, 150000))
                        : rect(x, y, (int)rng.range(5000, 200000), (int)rng.range(5000, 200000));
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cont_shape_int_indinh(&s, c, &res), 0) << k;
        GEOSGeometry *sg = g.shape_region(&s);
        double x0, y0, x1, y1;
        GEOSGeom_getXMin_r(g.h, sg, &x0);
        GEOSGeom_getYMin_r(g.h, sg, &y0);
        GEOSGeom_getXMax_r(g.h, sg, &x1);
        GEOSGeom_getYMax_r(g.h, sg, &y1);
        // Clipping the plane to the shape's box first keeps the overlay small. The 10 units of
        // margin keep the clip's edges off the shape, so they do not change the intersection.
        GEOSGeometry *near = GEOSClipByRect_r(g.h, region, x0 - 10, y0 - 10, x1 + 10, y1 + 10);
        GEOSGeometry *want = GEOSIntersection_r(g.h, sg, near);
        GEOSGeom_destroy_r(g.h, near);
        GEOSGeometry *got = g.region(res);
        // The added 1 leaves room for shapes that miss the plane, where the expected length is 0.
        double tol = g.length(want) * 2.0 + 1.0;
        EXPECT_LE(g.sym_area(got, want), tol) << k;
        for (GEOSGeometry *x : {sg, want, got})
            GEOSGeom_destroy_r(g.h, x);
        mat__cont_free(res);
    }
    GEOSGeom_destroy_r(g.h, region);
    mat__cont_free(c);
}
