/* What the edge graphs rely on from the 2-D box index, pinned as a
 * contract: cells from the widened integer box by an arithmetic shift, a
 * box inside the stored one changes nothing, finds may report boxes that
 * are no longer current (callers test the real geometry), queued updates
 * while find mode is off, and clearing that keeps the index. */
#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_edge.h"
#include "tov/tov_2d.h"

namespace {

class IndexContract : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const int quanta[4] = {30, 30, 10000, 30};
        ASSERT_EQ(tov__2d_create(nullptr, 0, quanta, &id_), 0);
        ASSERT_EQ(tov__sort_ind_list_construct(&hits_, 1000, 1000), 0);
    }
    void TearDown() override
    {
        tov__sort_ind_list_destruct(&hits_);
        tov__2d_delete(id_);
    }
    /* Enters a box of board coordinates the way the graphs do. */
    void enter(int obj, double x0, double y0, double x1, double y1)
    {
        ASSERT_EQ(tov__2d_update(id_, mat_cop_cell_lo(x0), mat_cop_cell_lo(y0), mat_cop_cell_hi(x1),
                                 mat_cop_cell_hi(y1), obj),
                  0);
    }
    std::set<int> find_cells(int cx0, int cy0, int cx1, int cy1)
    {
        EXPECT_EQ(tov__2d_find(id_, cx0, cy0, cx1, cy1, 0, &hits_), 0);
        std::set<int> out(hits_.ind, hits_.ind + hits_.num);
        EXPECT_EQ(out.size(), (size_t)hits_.num) << "each object once";
        return out;
    }
    std::set<int> find(double x0, double y0, double x1, double y1)
    {
        return find_cells(mat_cop_cell_lo(x0), mat_cop_cell_lo(y0), mat_cop_cell_hi(x1), mat_cop_cell_hi(y1));
    }
    tov_2d_info info()
    {
        tov_2d_info i;
        EXPECT_EQ(tov__2d_get_info(id_, &i), 0);
        return i;
    }
    int id_ = -1;
    ind_list hits_;
};

TEST_F(IndexContract, CellsAreTheWidenedBoxShiftedArithmetically)
{
    /* (v - 1) >> 16 and (v + 1) >> 16 with the sign kept. */
    struct Row {
        double v;
        int lo, hi;
    } rows[] = {
        {0, -1, 0},          {1, 0, 0},          {65535, 0, 1},       {65536, 0, 1},
        {-1, -1, 0},         {-65535, -1, -1},   {-65536, -2, -1},    {-65537, -2, -1},
        {131071.9, 1, 2},    {-131073.5, -3, -2}, {2147483647, 32767, 32767}, {-2147483647, -32768, -32768},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(mat_cop_cell_lo(r.v), r.lo) << r.v;
        EXPECT_EQ(mat_cop_cell_hi(r.v), r.hi) << r.v;
        const int iv = (int)r.v;
        if ((double)iv == r.v) {
            EXPECT_EQ(mat_cop_cell_lo(r.v), tov_2d_cell_lo(iv));
            EXPECT_EQ(mat_cop_cell_hi(r.v), tov_2d_cell_hi(iv));
        }
    }
    /* Objects across zero and at both ends of the range are found by
     * queries of everything to the right (to cell 32767) or to the left
     * (from cell -32768) of a point. */
    enter(1, -10, -10, 10, 10);
    enter(2, 2147483000, 0, 2147483647, 5);
    enter(3, -2147483647, 0, -2147483000, 5);
    enter(4, -300000, 0, -200000, 5);
    EXPECT_EQ(find_cells(mat_cop_cell_lo(-250000), mat_cop_cell_lo(2), 32767, mat_cop_cell_hi(2)),
              (std::set<int>{1, 2, 4}));
    EXPECT_EQ(find_cells(-32768, mat_cop_cell_lo(2), mat_cop_cell_hi(-250000), mat_cop_cell_hi(2)),
              (std::set<int>{3, 4}));
    EXPECT_EQ(find(0, 0, 0, 0), (std::set<int>{1}));
}

TEST_F(IndexContract, AnInnerBoxChangesNothingAndOldBoxesMayBeReported)
{
    for (int obj = 0; obj < 500; obj++)
        enter(obj, obj * 200000.0, 0, obj * 200000.0 + 150000, 150000);
    ASSERT_EQ(find(0, 0, 1, 1), (std::set<int>{0}));
    const tov_2d_info before = info();
    /* A split edge got shorter: the update keeps the larger entry. */
    for (int obj = 0; obj < 500; obj++)
        enter(obj, obj * 200000.0 + 100000, 100000, obj * 200000.0 + 120000, 120000);
    const tov_2d_info after = info();
    EXPECT_EQ(after.num_b_unsort, before.num_b_unsort);
    EXPECT_EQ(after.num_index, before.num_index);
    EXPECT_EQ(find(0, 0, 1, 1), (std::set<int>{0}));
    EXPECT_EQ(find(400000, 0, 400001, 1), (std::set<int>{2}));

    /* An object removed and entered again elsewhere may still be reported
     * at its old place; it is reported at its new place too. */
    ASSERT_EQ(tov__2d_remove(id_, 7), 0);
    EXPECT_EQ(find(7 * 200000.0, 0, 7 * 200000.0 + 1, 1).count(7), 0u);
    enter(7, -5000000, -5000000, -4990000, -4990000);
    EXPECT_EQ(find(-4995000, -4995000, -4995000, -4995000), (std::set<int>{7}));
    const std::set<int> old_place = find(7 * 200000.0, 0, 7 * 200000.0 + 1, 1);
    EXPECT_TRUE(old_place.count(7) <= 1);
    /* A box outside the stored one: the entry covers both. */
    enter(9, 9 * 200000.0 + 1000000, 0, 9 * 200000.0 + 1100000, 100);
    EXPECT_EQ(find(9 * 200000.0 + 1050000, 50, 9 * 200000.0 + 1050000, 50).count(9), 1u);
    EXPECT_EQ(find(9 * 200000.0, 0, 9 * 200000.0 + 1, 1).count(9), 1u);
}

TEST_F(IndexContract, QueuedUpdatesWhileFindModeIsOff)
{
    ASSERT_EQ(find(0, 0, 1, 1), (std::set<int>{})); /* find mode on */
    ASSERT_EQ(tov__2d_set_find_mode(id_, 0), 0);
    for (int obj = 0; obj < 2000; obj++)
        enter(obj, obj * 70000.0, 0, obj * 70000.0 + 1000, 1000);
    EXPECT_EQ(info().num_b_unsort + info().num_index, 2000);
    EXPECT_EQ(find(1999 * 70000.0, 0, 1999 * 70000.0, 0), (std::set<int>{1999}));
    EXPECT_EQ(info().num_b_unsort + info().num_index, 2000);

    /* Clearing empties it and keeps the id. */
    ASSERT_EQ(tov__2d_clear(id_), 0);
    EXPECT_TRUE(tov__2d_is_valid(id_));
    EXPECT_EQ(find(-2147483647.0, -2147483647.0, 2147483647.0, 2147483647.0), (std::set<int>{}));
    enter(5, 0, 0, 1, 1);
    EXPECT_EQ(find(0, 0, 0, 0), (std::set<int>{5}));
}

/* Every object whose current box meets the query is reported; stale hits
 * are allowed, misses are not. */
TEST_F(IndexContract, NoCurrentBoxIsEverMissed)
{
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> coord(-2147483647, 2147483647);
    std::uniform_int_distribution<int> size(0, 400000);
    const int nobj = cop_test_count(3000, 800);
    struct Box {
        double x0, y0, x1, y1;
        bool present;
    };
    std::vector<Box> cur(nobj, Box{0, 0, 0, 0, false});
    for (int step = 0; step < cop_test_count(30000, 5000); step++) {
        const int obj = (int)(rng() % nobj);
        const int what = (int)(rng() % 10);
        if (what < 6) {
            double x0 = coord(rng), y0 = coord(rng);
            if (cur[obj].present && what < 3) {
                /* shrink inside the entry, as a split does */
                x0 = cur[obj].x0;
                y0 = cur[obj].y0;
            }
            const double x1 = std::min(2147483647.0, x0 + size(rng)), y1 = std::min(2147483647.0, y0 + size(rng));
            enter(obj, x0, y0, x1, y1);
            cur[obj] = {x0, y0, x1, y1, true};
        } else if (what < 7) {
            ASSERT_EQ(tov__2d_remove(id_, obj), 0);
            cur[obj].present = false;
        } else if (what < 8) {
            ASSERT_EQ(tov__2d_set_find_mode(id_, 0), 0);
        } else {
            const double qx = coord(rng), qy = coord(rng);
            const double qx1 = std::min(2147483647.0, qx + size(rng) * 50.0);
            const double qy1 = std::min(2147483647.0, qy + size(rng) * 50.0);
            const std::set<int> got = find(qx, qy, qx1, qy1);
            const int cx0 = mat_cop_cell_lo(qx), cy0 = mat_cop_cell_lo(qy);
            const int cx1 = mat_cop_cell_hi(qx1), cy1 = mat_cop_cell_hi(qy1);
            for (int o = 0; o < nobj; o++) {
                if (!cur[o].present)
                    continue;
                const bool meets = mat_cop_cell_lo(cur[o].x0) <= cx1 && cx0 <= mat_cop_cell_hi(cur[o].x1) &&
                                   mat_cop_cell_lo(cur[o].y0) <= cy1 && cy0 <= mat_cop_cell_hi(cur[o].y1);
                if (meets) {
                    ASSERT_EQ(got.count(o), 1u) << "step " << step << " object " << o;
                }
            }
        }
    }
}

} // namespace
