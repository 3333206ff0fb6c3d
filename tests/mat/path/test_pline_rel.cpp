/* Relations between the edges of plines: relation lists, end-zone edge
 * indexes, the meeting points of two edges and the pair search. */
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mat/path/mat_pline.h"
#include "mat/path/mat_pline_int.h"
#include "mat/path/pline_test_util.h"
#include "mat/query/mat_int.h"
#include "support/log_recorder.h"
#include "tov/tov_sort.h"

namespace {

/* A straight pline of `n` edges of 10000 units from `from` along (dx, dy). */
static pline straight(point from, int dx, int dy, int n)
{
    std::vector<point> pts;
    for (int i = 0; i <= n; i++)
        pts.push_back({from.x + i * dx, from.y + i * dy});
    return pt_path(pts);
}

static plines set_of(std::vector<pline> pls)
{
    plines set;
    mat_pline_set_init(&set);
    for (pline &pl : pls)
        mat_pline_set_add(&pl, &set);
    return set;
}

class PlineRel : public ::testing::Test {
  protected:
    int base = 0;
    ip list{};
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        ASSERT_EQ(mat__int_construct(&list, 4), 0);
        /* the module's work lists are built at first use */
        plines warm = set_of({pt_path({{0, 0}, {1000, 0}, {0, 10}})});
        pline_int r{};
        mat_pline_find_intersections(&warm, 0x7fffffff, &r);
        mat_pline_int_free(&r);
        mat__pline_free_set(&warm);
        base = live_blocks();
    }
    void TearDown() override { mat__int_destruct(&list); }
};

static std::vector<std::tuple<int, int, int, int>> rels(const pline_int &r)
{
    std::vector<std::tuple<int, int, int, int>> out;
    for (int i = 0; i < r.num; i++)
        out.emplace_back(r.ip[i].ind1.p, r.ip[i].ind1.n, r.ip[i].ind2.p, r.ip[i].ind2.n);
    return out;
}

TEST_F(PlineRel, CrossingOutsideTheEndZones)
{
    /* A along y = 0, B along x = 105000 from y = -95000: they cross at
     * (105000, 0), inside A's edge 10 and B's edge 9 */
    plines set = set_of({straight({0, 0}, 10000, 0, 20), straight({105000, -95000}, 0, 10000, 20)});
    pline_int r{};
    ASSERT_EQ(mat_pline_find_intersections(&set, 20000, &r), 0);
    EXPECT_EQ(r.num, 0);
    ASSERT_EQ(mat_pline_find_intersections(&set, 0x7fffffff, &r), 0);
    const std::vector<std::tuple<int, int, int, int>> want = {{0, 10, 1, 9}, {1, 9, 0, 10}};
    EXPECT_EQ(rels(r), want);
    /* the end zones reach the crossing once the tolerance covers it */
    mat_pline_int_free(&r);
    ASSERT_EQ(mat_pline_find_intersections(&set, 110000, &r), 0);
    EXPECT_EQ(rels(r), want);
    mat_pline_int_free(&r);
    EXPECT_EQ(r.ip, nullptr);
    mat__pline_free_set(&set);
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(PlineRel, NeighboursAndClosedPlines)
{
    /* a bent path whose consecutive edges meet only at their vertices */
    plines set = set_of({pt_path({{0, 0}, {10000, 0}, {10000, 10000}, {20000, 10000}})});
    pline_int r{};
    ASSERT_EQ(mat_pline_find_intersections(&set, 0x7fffffff, &r), 0);
    EXPECT_EQ(r.num, 0);
    mat__pline_free_set(&set);

    /* folding back over itself: consecutive edges with two common points */
    plines fold = set_of({pt_path({{0, 0}, {10000, 0}, {20000, 0}})});
    fold.pline[0].edge[1].e.seg.pe = {2000, 0};
    ASSERT_EQ(mat_pline_find_intersections(&fold, 0x7fffffff, &r), 0);
    EXPECT_EQ(r.num, 2);
    mat_pline_int_free(&r);
    mat__pline_free_set(&fold);

    /* a closed square crossed by an open segment path: the closed one is
     * left out of the search unless all plines are indexed */
    pline sq = pt_path({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}, {0, 0}});
    sq.closed = 1;
    plines two = set_of({sq, pt_path({{-5000, 5000}, {5000, 5000}})});
    ASSERT_EQ(mat_pline_find_intersections(&two, 0x7fffffff, &r), 0);
    EXPECT_EQ(r.num, 0);
    p_index ind;
    ASSERT_EQ(mat_pline_edge_index_build(&two, 0x7fffffff, 0, &ind), 0);
    EXPECT_EQ(ind.num, 1);
    ASSERT_EQ(mat_pline_index_free(&ind), 0);
    ASSERT_EQ(mat_pline_edge_index_build(&two, 0x7fffffff, 1, &ind), 0);
    EXPECT_EQ(ind.num, 5);
    ind_list hits;
    ASSERT_EQ(tov__sort_ind_list_construct(&hits, 10, 10), 0);
    ASSERT_EQ(mat_pline_edge_hits(&two.pline[1].edge[0], 4, &two, &ind, &hits), 0);
    EXPECT_EQ(std::vector<int>(hits.ind, hits.ind + hits.num), std::vector<int>({0}));
    tov__sort_ind_list_destruct(&hits);
    ASSERT_EQ(mat_pline_index_free(&ind), 0);
    EXPECT_EQ(ind.ind_id, 0);

    /* a path whose ends meet: its first and last edges are related */
    plines loop = set_of({pt_path({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}, {0, 0}})});
    ASSERT_EQ(mat_pline_find_intersections(&loop, 0x7fffffff, &r), 0);
    const std::vector<std::tuple<int, int, int, int>> want = {{0, 0, 0, 3}, {0, 3, 0, 0}};
    EXPECT_EQ(rels(r), want);
    mat_pline_int_free(&r);
    mat__pline_free_set(&two);
    mat__pline_free_set(&loop);
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(PlineRel, EndZones)
{
    /* from each end, edges are taken while their far point lies within the
     * tolerance of that end */
    plines set = set_of({straight({0, 0}, 1000, 0, 10)});
    p_index ind;
    struct {
        int tol, entries;
    } cases[] = {{0, 2}, {999, 2}, {1000, 4}, {2000, 6}, {4500, 10}, {100000, 10}};
    for (auto &c : cases) {
        ASSERT_EQ(mat_pline_edge_index_build(&set, c.tol, 0, &ind), 0);
        EXPECT_EQ(ind.num, c.entries) << c.tol;
        std::vector<int> seen;
        for (int i = 0; i < ind.num; i++)
            seen.push_back(ind.ind[i].n);
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << c.tol;
        mat_pline_index_free(&ind);
    }
    mat__pline_free_set(&set);
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(PlineRel, MeetingPointsOfTwoEdges)
{
    pline_meet meet;
    /* both ends shared: the two ends of edge1, start first */
    mat_cont_struc s = pt_seg(0, 0, 1000, 0), a = pt_arc({1000, 0}, {0, 0}, {500, 0}, false);
    ASSERT_EQ(mat_pline_edge_intersect(&s, &a, &list, &meet), 0);
    ASSERT_EQ(list.num, 2);
    EXPECT_TRUE(pt_eq(list.pt[0], {0, 0}));
    EXPECT_TRUE(pt_eq(list.pt[1], {1000, 0}));
    EXPECT_EQ(meet.cls, 2);
    EXPECT_EQ(meet.second, 2);

    /* no shared end, two crossings: ordered farther from edge1's start */
    mat_cont_struc line = pt_seg(0, 0, 10000, 0);
    mat_cont_struc circle = pt_arc({4000, 4000}, {4000, 4000}, {4000, 1500}, false);
    ASSERT_EQ(mat_pline_edge_intersect(&line, &circle, &list, &meet), 0);
    EXPECT_EQ(list.num, 2);
    EXPECT_EQ(meet.cls, 1);
    EXPECT_EQ(meet.second, 1);
    ASSERT_EQ(mat_pline_edge_intersect_ordered(&list, &circle, &line), 0);
    ASSERT_EQ(list.num, 2);
    EXPECT_TRUE(pt_eq(list.pt[0], {6000, 0}));
    EXPECT_TRUE(pt_eq(list.pt[1], {2000, 0}));

    /* a collinear overlap: its midpoint */
    mat_cont_struc o1 = pt_seg(0, 0, 1000, 0), o2 = pt_seg(500, 0, 2000, 0);
    ASSERT_EQ(mat_pline_edge_intersect_ordered(&list, &o2, &o1), 0);
    ASSERT_EQ(list.num, 1);
    EXPECT_TRUE(pt_eq(list.pt[0], {750, 0}));

    /* two halves of one circle, sharing both ends: the point of edge1
     * halfway between them */
    const int r = 10000;
    mat_cont_struc half = pt_arc({r, 0}, {-r, 0}, {0, 0}, false);
    mat_cont_struc lower = pt_arc({-r, 0}, {r, 0}, {0, 0}, false);
    ASSERT_EQ(mat_pline_edge_intersect_ordered(&list, &lower, &half), 0);
    ASSERT_EQ(list.num, 1);
    EXPECT_LE(abs(list.pt[0].x), 1);
    EXPECT_LE(abs(list.pt[0].y - r), 1);

    /* a shared end, and the edges meet again 1000 units on: the shared end
     * alone or with that point, the records never changed */
    mat_cont_struc base_seg = pt_seg(0, 0, 10000, 0);
    mat_cont_struc loop_arc = pt_arc({0, 0}, {500, -500}, {500, 0}, true);
    const mat_cont_struc seg_copy = base_seg, arc_copy = loop_arc;
    ASSERT_EQ(mat_pline_edge_intersect(&base_seg, &loop_arc, &list, &meet), 0);
    EXPECT_EQ(meet.cls, 2);
    ASSERT_GE(list.num, 1);
    EXPECT_TRUE(pt_eq(list.pt[0], {0, 0}));
    EXPECT_EQ(memcmp(&seg_copy, &base_seg, sizeof seg_copy), 0);
    EXPECT_EQ(memcmp(&arc_copy, &loop_arc, sizeof arc_copy), 0);

    /* a shared end S = (0, 0) seen again one unit off: the routine gives
     * (-1, 0) alone; the meeting is S alone, the records unchanged */
    mat_cont_struc near_seg = pt_seg(0, 0, 10000, 0);
    mat_cont_struc near_arc = pt_arc({0, 0}, {-1953, -1788}, {-1053, -243}, false);
    const mat_cont_struc near_seg_copy = near_seg, near_arc_copy = near_arc;
    ASSERT_EQ(mat_pline_edge_intersect(&near_seg, &near_arc, &list, &meet), 0);
    ASSERT_EQ(list.num, 1);
    EXPECT_TRUE(pt_eq(list.pt[0], {0, 0}));
    EXPECT_EQ(meet.cls, 2);
    EXPECT_EQ(meet.second, 0);
    EXPECT_EQ(memcmp(&near_seg_copy, &near_seg, sizeof near_seg), 0);
    EXPECT_EQ(memcmp(&near_arc_copy, &near_arc, sizeof near_arc), 0);

    /* edges apart */
    mat_cont_struc far = pt_seg(0, 5000, 1000, 5000);
    ASSERT_EQ(mat_pline_edge_intersect(&line, &far, &list, &meet), 0);
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(meet.cls, 0);
}

TEST_F(PlineRel, SearchLeavesPlinesUnchanged)
{
    /* two plines sharing their start, meeting again within 2500 units */
    pline p1, p2;
    mat__pline_init(&p1);
    mat__pline_init(&p2);
    mat_cont_struc s1 = pt_seg(0, 0, 10000, 0), s2 = pt_seg(10000, 0, 10000, 8000);
    /* the arc meets the segment again one unit from their common start */
    mat_cont_struc a1 = pt_arc({0, 0}, {-1953, -1788}, {-1053, -243}, false), a2 = pt_seg(-1953, -1788, -1953, -9000);
    mat__pline_add_edge(&p1, &s1, 0);
    mat__pline_add_edge(&p1, &s2, 1);
    mat__pline_add_edge(&p2, &a1, 0);
    mat__pline_add_edge(&p2, &a2, 1);
    plines set = set_of({p1, p2});
    std::vector<mat_cont_struc> before;
    for (int i = 0; i < set.num; i++)
        before.insert(before.end(), set.pline[i].edge, set.pline[i].edge + set.pline[i].num);
    pline_int r{};
    ASSERT_EQ(mat_pline_find_intersections(&set, 0x7fffffff, &r), 0);
    EXPECT_GE(r.num, 2);
    std::vector<mat_cont_struc> after;
    for (int i = 0; i < set.num; i++)
        after.insert(after.end(), set.pline[i].edge, set.pline[i].edge + set.pline[i].num);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(memcmp(before.data(), after.data(), before.size() * sizeof(mat_cont_struc)), 0);
    mat_pline_int_free(&r);
    mat__pline_free_set(&set);
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(PlineRel, RelationListsSortAndGrow)
{
    std::mt19937 rng(60110);
    pline_int r{};
    std::vector<std::tuple<int, int, int, int>> want;
    for (int i = 0; i < 777; i++) {
        pline_rel rel = {{(int)(rng() % 5), (int)(rng() % 50)}, {(int)(rng() % 5), (int)(rng() % 50)}};
        ASSERT_EQ(mat_pline_int_add(&r, &rel), 0);
        want.emplace_back(rel.ind1.p, rel.ind1.n, rel.ind2.p, rel.ind2.n);
    }
    EXPECT_GT(r.n_alloc, r.num);
    ASSERT_EQ(mat_pline_int_sort(&r), 0);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rels(r), want);
    ASSERT_EQ(mat_pline_int_free(&r), 0);
    EXPECT_EQ(r.num, 0);
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(PlineRel, EdgeLengths)
{
    double d = -1;
    mat_cont_struc s = pt_seg(0, 0, 3000, 4000);
    ASSERT_EQ(mat_pline_edge_length(&s, &d), 0);
    EXPECT_DOUBLE_EQ(d, 5000.5);
    mat_cont_struc semi = pt_arc({1000, 0}, {-1000, 0}, {0, 0}, false);
    ASSERT_EQ(mat_pline_edge_length(&semi, &d), 0);
    EXPECT_NEAR(d, 1000 * M_PI, 1e-6);
    mat_cont_struc tiny = pt_seg(0, 0, 10, -10);
    ASSERT_EQ(mat_pline_edge_length(&tiny, &d), 0);
    EXPECT_EQ(d, 0.0);
}

/* Every pair of edges tested directly, with the search's rules: the
 * reference for the index and its shortcuts. */
static std::vector<std::tuple<int, int, int, int>> all_pairs(const plines &set, ip *list)
{
    std::vector<std::tuple<int, int, int, int>> out;
    for (int p = 0; p < set.num; p++)
        for (int n = 0; n < set.pline[p].num; n++)
            for (int q = 0; q < set.num; q++)
                for (int m = 0; m < set.pline[q].num; m++) {
                    if (p == q && n == m)
                        continue;
                    pline_meet meet;
                    if (mat_pline_edge_intersect(&set.pline[p].edge[n], &set.pline[q].edge[m], list, &meet) != 0)
                        return {};
                    if (list->num == 0 || (p == q && abs(n - m) == 1 && list->num == 1))
                        continue;
                    out.emplace_back(p, n, q, m);
                }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(PlineRel, SearchMatchesEveryPairTestedDirectly)
{
    std::mt19937 rng(60112);
    for (int round = 0; round < 20; round++) {
        std::vector<pline> pls;
        std::uniform_int_distribution<int> pos(0, 400000), step(-60000, 60000);
        for (int k = 0; k < 12; k++) {
            pline pl;
            mat__pline_init(&pl);
            point at = {pos(rng), pos(rng)};
            for (int e = 0; e < 8; e++) {
                const point to = {at.x + step(rng), at.y + step(rng)};
                mat_cont_struc edge = pt_seg(at.x, at.y, to.x, to.y);
                if (e % 4 == 3) { /* a half circle on the chord */
                    const point c = {(int)(((long long)at.x + to.x) / 2), (int)(((long long)at.y + to.y) / 2)};
                    edge = pt_arc(at, to, c, rng() & 1);
                }
                mat__pline_add_edge(&pl, &edge, e);
                at = pl.edge[pl.num - 1].e.seg.pe;
            }
            pls.push_back(pl);
        }
        plines set = set_of(pls);
        pline_int r{};
        ASSERT_EQ(mat_pline_find_intersections(&set, 0x7fffffff, &r), 0);
        const auto want = all_pairs(set, &list);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(rels(r), want) << "round " << round;
        mat_pline_int_free(&r);
        mat__pline_free_set(&set);
    }
    EXPECT_EQ(live_blocks(), base);
}

TEST_F(PlineRel, ExactZoneTestMatchesTheRoundedDistance)
{
    std::mt19937 rng(60111);
    for (int k = 0; k < 200000; k++) {
        const int span = k % 3 == 0 ? 100 : k % 3 == 1 ? 1000000 : INT_MAX;
        std::uniform_int_distribution<int> c(-span, span);
        const point a = {c(rng), c(rng)}, b = {c(rng), c(rng)};
        const int d = pl_rdist(&a, &b);
        for (int tol : {d - 1, d, d == INT_MAX ? d : d + 1, 0, INT_MAX})
            ASSERT_EQ(pl_rdist_within(&a, &b, tol), d <= tol) << a.x << "," << a.y << " " << b.x << "," << b.y;
    }
}

TEST_F(PlineRel, InvalidArgumentsGiveOneRecord)
{
    pline_rel rel{};
    pline_int r{};
    pline_int bad_int{nullptr, 0, 10};
    p_index ind{};
    point p = {0, 0};
    mat_cont_struc s = pt_seg(0, 0, 1000, 0);
    mat_cont_struc lim = s;
    MAT_REC_SET_TYPE(&lim, MAT_CONT_TYPE_LIM);
    pline_meet meet;
    double d;
    plines empty;
    mat_pline_set_init(&empty);
    pline hollow;
    mat__pline_init(&hollow);
    plines with_empty = set_of({hollow});
    ip dead{};
    struct {
        std::function<int()> call;
        std::string check;
    } cases[] = {
        {[&] { return mat_pline_int_free(nullptr); }, "((unsigned int)(pint) > 1000)"},
        {[&] { return mat_pline_int_add(nullptr, &rel); }, "((unsigned int)(int_ind) > 1000)"},
        {[&] { return mat_pline_int_add(&r, nullptr); }, "((unsigned int)(rel) > 1000)"},
        {[&] { return mat_pline_int_add(&bad_int, &rel); }, PL_INT_DOOR_TEXT},
        {[&] { return mat_pline_int_sort(nullptr); }, "((unsigned int)(pline_int) > 1000)"},
        {[&] { return mat_pline_index_free(nullptr); }, "((unsigned int)(ind) > 1000)"},
        {[&] { return mat_pline_index_add_point(nullptr, 5, 10001, 0); }, "((unsigned int)(p) > 1000)"},
        {[&] { return mat_pline_index_add_point(&p, 0, 10001, 0); }, "tol> 0"},
        {[&] { return mat_pline_index_add_point(&p, 5, 10001, -1); }, "id >= 0"},
        {[&] { return mat_pline_index_add_point(&p, 5, 0, 0); }, "ind_id > 0"},
        {[&] { return mat_pline_index_add_edge(&s, -1, 0, &ind); }, "pl_num >= 0 && edge_num >= 0"},
        {[&] { return mat_pline_index_add_edge(nullptr, 0, 0, &ind); }, "((unsigned int)(edge) > 1000)"},
        {[&] { return mat_pline_edge_index_build(&empty, -1, 0, &ind); }, "tolerance >= 0"},
        {[&] { return mat_pline_edge_index_build(nullptr, 0, 0, &ind); }, "((unsigned int)(plines) > 1000)"},
        {[&] { return mat_pline_edge_index_build(&with_empty, 0, 0, &ind); }, "pl->num > 0"},
        {[&] { return mat_pline_find_intersections(&empty, 0, nullptr); }, "((unsigned int)(pline_int) > 1000)"},
        {[&] { return mat_pline_edge_intersect(&s, &lim, &list, &meet); },
         "(((((mat_cont_struc *) (edge1))->flags.type) == 3) || ((((mat_cont_struc *) (edge1))->flags.type) == "
         "4)) && (((((mat_cont_struc *) (edge2))->flags.type) == 3) || ((((mat_cont_struc *) "
         "(edge2))->flags.type) == 4))"},
        {[&] { return mat_pline_edge_intersect(&s, &s, &dead, &meet); }, MAT_INT_IS_VALID_TEXT},
        {[&] { return mat_pline_edge_intersect_ordered(nullptr, &s, &s); }, "((unsigned int)(ip) > 1000)"},
        {[&] { return mat_pline_edge_length(&s, nullptr); }, "((unsigned int)(dist_p) > 1000)"},
    };
    for (auto &c : cases) {
        log_recorder::clear();
        EXPECT_EQ(c.call(), MAT_PLINE_ERR_CHECK) << c.check;
        EXPECT_EQ(log_recorder::checks().size(), 1u) << c.check;
        EXPECT_EQ(log_recorder::count_check(c.check), 1) << c.check;
    }
    (void)d;
    mat__pline_free_set(&with_empty);
    EXPECT_EQ(live_blocks(), base);
}

} // namespace
