/* Polylines when memory runs out: a host manager refuses the k-th
 * allocation, for every k; every refused run gives a failure status and
 * leaves no block behind. */
#include <gtest/gtest.h>

#include <string.h>

#include <math.h>

#include <functional>
#include <set>
#include <vector>

#include "mat/path/mat_pline.h"
#include "mat/path/pline_test_util.h"
#include "support/every_refusal.h"
#include "tov/tov_cfg.h"

namespace {

class PlineNoMem : public refusal_test {
  protected:
    /* a refused shrink of a pline entering a set keeps its arrays: such a
     * run may succeed */
    std::set<int> every_refusal(const std::function<int()> &call)
    {
        return refusing_manager::every_refusal(call, 5000);
    }
};

/* A zigzag walk of n segments crossing itself every few edges. */
static std::vector<point> crossing_walk(int n)
{
    std::vector<point> pts = {{0, 0}};
    for (int i = 0; i < n; i++) {
        const double a = i * 2.4;
        pts.push_back({pts.back().x + (int)lround(9000 * cos(a)) + 1500, pts.back().y + (int)lround(9000 * sin(a))});
    }
    return pts;
}

/* Appends every edge, keeping the first failure. */
static int build(const std::vector<point> &pts, pline *pl)
{
    int st = mat__pline_init(pl);
    for (size_t i = 0; st == 0 && i + 1 < pts.size(); i++) {
        mat_cont_struc e = pt_seg(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        st = mat__pline_add_edge(pl, &e, (int)i);
    }
    return st;
}

TEST_F(PlineNoMem, BuildingAndClosingSets)
{
    const std::set<int> seen = every_refusal([] {
        plines set;
        mat_pline_set_init(&set);
        int st = 0;
        for (int k = 0; st == 0 && k < 3; k++) {
            pline pl;
            st = build(crossing_walk(150 + 50 * k), &pl);
            if (st == 0)
                st = mat_pline_set_add(&pl, &set);
            if (st != 0)
                mat_pline_free(&pl);
        }
        if (st == 0)
            st = mat__pline_close_set_by_mode(&set, 1, 40);
        mat__pline_free_set(&set);
        return st;
    });
    for (int st : seen)
        EXPECT_TRUE(st == MAT_PLINE_ERR_CHECK || st == MAT_PLINE_ERR_MEM) << st;
    EXPECT_TRUE(seen.count(MAT_PLINE_ERR_MEM));
}

TEST_F(PlineNoMem, RelationSearch)
{
    const std::set<int> seen = every_refusal([] {
        plines set;
        mat_pline_set_init(&set);
        pline a, b;
        int st = build(crossing_walk(120), &a);
        if (st == 0)
            st = mat_pline_set_add(&a, &set);
        if (st != 0)
            mat_pline_free(&a);
        if (st == 0) {
            st = build({{5000, -50000}, {9000, 80000}, {40000, -60000}}, &b);
            if (st == 0)
                st = mat_pline_set_add(&b, &set);
            if (st != 0)
                mat_pline_free(&b);
        }
        pline_int rels{};
        if (st == 0)
            st = mat_pline_find_intersections(&set, 0x7fffffff, &rels);
        mat_pline_int_free(&rels);
        mat__pline_free_set(&set);
        return st;
    });
    EXPECT_FALSE(seen.empty());
}

TEST_F(PlineNoMem, EditingAndSplitting)
{
    const std::set<int> seen = every_refusal([] {
        pline pl, copy;
        int st = build(crossing_walk(60), &pl);
        if (st != 0) {
            mat_pline_free(&pl);
            return st;
        }
        st = mat_pline_copy(&pl, &copy);
        if (st == 0) {
            pline tail;
            st = build({{copy.edge[copy.num - 1].e.seg.pe.x, copy.edge[copy.num - 1].e.seg.pe.y},
                        {-70000, 90000}, {-80000, 90000}},
                       &tail);
            if (st == 0)
                st = mat_pline_merge(&copy, &tail);
            mat_pline_free(&tail);
            mat_pline_free(&copy);
        }
        plines pieces;
        if (st == 0) {
            st = mat__pline_split_self_inter(&pl, 0, nullptr, &pieces);
            if (st == 0)
                mat__pline_free_set(&pieces);
        } else {
            mat_pline_free(&pl);
        }
        return st;
    });
    EXPECT_FALSE(seen.empty());
}

/* Loose edges of a few rings, shuffled, some drawn twice, one overlapping
 * stroke, a full circle and a zero-length piece, chained with dupl_p and with
 * splitting. */
static std::vector<shape> loose_edges()
{
    std::vector<shape> v;
    auto seg = [&](int x1, int y1, int x2, int y2) {
        shape s;
        memset(&s, 0, sizeof s);
        s.type = MAT_SHAPE_SEG;
        s.s.seg.ps = {x1, y1};
        s.s.seg.pe = {x2, y2};
        v.push_back(s);
    };
    for (int r = 0; r < 4; r++) {
        const int ox = r * 50000;
        seg(ox, 0, ox + 10000, 0);
        seg(ox + 10000, 5, ox + 10000, 10000);
        seg(ox, 10000, ox + 10000, 10000);
        seg(ox, 10000, ox + 3, 0);
        seg(ox + 10000, 0, ox, 0); /* doubled */
    }
    seg(300000, 0, 310000, 0);
    seg(309000, 0, 320000, 30); /* overlapping continuation */
    seg(5, 5, 8, 8);
    shape c;
    memset(&c, 0, sizeof c);
    c.type = MAT_SHAPE_CURVE;
    c.s.curve.ps = c.s.curve.pe = {400000, 0};
    c.s.curve.pc = {390000, 0};
    v.push_back(c);
    std::swap(v[1], v[14]);
    std::swap(v[3], v[9]);
    return v;
}

TEST_F(PlineNoMem, ChainingLooseEdges)
{
    const std::set<int> seen = every_refusal([] {
        std::vector<shape> v = loose_edges();
        plines set;
        ind_list dupl;
        memset(&dupl, 0, sizeof dupl);
        int st = mat__pline_edges2plines_c(v.data(), NULL, (int)v.size(), 40, 1, 0, 1, &set, &dupl);
        mat__pline_free_set(&set);
        if (dupl.magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(&dupl);
        return st;
    });
    for (int st : seen)
        EXPECT_NE(st, 0);
    EXPECT_TRUE(seen.count(MAT_PLINE_ERR_MEM));
}

TEST_F(PlineNoMem, ChainingWithStretchJoining)
{
    tov_cfg_prm prm;
    memset(&prm, 0, sizeof prm);
    prm.type = TOV_CFG_TYPE_BOOL;
    prm.name = "cut_use_join_stretch";
    prm.max_len = 16;
    prm.loc_mask = TOV_CFG_USER;
    prm.def_val = "YES";
    ASSERT_EQ(tov__cfg_add_prms(&prm, 1), 0);
    const std::set<int> seen = every_refusal([] {
        std::vector<shape> v = loose_edges();
        plines set;
        int st = mat__pline_edges2plines(v.data(), NULL, (int)v.size(), 40, &set, NULL);
        mat__pline_free_set(&set);
        return st;
    });
    EXPECT_FALSE(seen.empty());
    tov__cfg_set("cut_use_join_stretch", "NO", TOV_CFG_USER);
}

} // namespace
