/* The edge-graph kit on a caller's own pool, graph and critical arrays. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/boolean/cop_test_util.h"
#include "mat/boolean/mat_cop_chain.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/mat_test_log.h"
#include "tov/tov_mem.h"

namespace {

/* A caller's critical arrays, owned and freed by the test. */
struct Arrays {
    int cp_num = 0, cp_alloc = 0, ce_num = 0, ce_alloc = 0;
    crit_point *cp = nullptr;
    crit_edge *ce = nullptr;
    cp_control cpc = {&cp_num, &cp_alloc, &cp};
    ce_control cec = {&ce_num, &ce_alloc, &ce};
    ~Arrays()
    {
        if (cp)
            TOV_FREE(cp);
        if (ce)
            TOV_FREE(ce);
    }
};

local_edge seg_edge(double xs, double ys, double xe, double ye)
{
    local_edge e;
    memset(&e, 0, sizeof e);
    e.type = MAT_CONT_TYPE_SEG;
    e.curve.ps = {xs, ys};
    e.curve.pe = {xe, ye};
    return e;
}

local_edge arc_edge(dpt ps, dpt pe, dpt pc, int cw)
{
    local_edge e;
    memset(&e, 0, sizeof e);
    e.type = MAT_CONT_TYPE_CURVE;
    e.curve.ps = ps;
    e.curve.pe = pe;
    e.curve.pc = pc;
    e.curve.flags = cw ? MAT_CURVE_CW_BIT : 0;
    return e;
}

TEST(CopKit, EnteringEdges)
{
    log_clear();
    Arrays a;
    local_edge zero = seg_edge(5, 5, 5.0000005, 4.9999995);
    ASSERT_EQ(mat__cop_add_edge_cps(&zero, 7, &a.cpc, &a.cec), 0);
    EXPECT_EQ(a.cp_num, 0);
    EXPECT_EQ(a.cp_alloc, 0);
    EXPECT_EQ(a.cp, nullptr);
    EXPECT_EQ(a.ce, nullptr);

    local_edge e0 = seg_edge(0, 0, 10, 0);                   /* east */
    local_edge e1 = arc_edge({10, 0}, {0, 10}, {0, 0}, 0);  /* counter-clockwise quarter */
    local_edge e2 = seg_edge(0, 10, 0, 0);                   /* south */
    ASSERT_EQ(mat__cop_add_edge_cps(&e0, 11, &a.cpc, &a.cec), 0);
    ASSERT_EQ(mat__cop_add_edge_cps(&e1, 12, &a.cpc, &a.cec), 0);
    ASSERT_EQ(mat__cop_add_edge_cps(&e2, 13, &a.cpc, &a.cec), 0);
    EXPECT_EQ(a.cp_num, 6);
    EXPECT_EQ(a.ce_num, 3);
    EXPECT_EQ(a.cp_alloc, MAT_COP_CP_STEP);
    EXPECT_EQ(a.ce_alloc, MAT_COP_CE_STEP);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(mat_cop_cp_start(&a.cp[i]), i % 2 == 0) << i;
        EXPECT_EQ(mat_cop_cp_use(&a.cp[i]), 1);
        EXPECT_EQ(a.cp[i].edge, i / 2);
        EXPECT_EQ(a.cp[i].flags & MAT_COP_CP_BIT3, 0);
        EXPECT_EQ(mat_cop_cp_arc(&a.cp[i]), i / 2 == 1);
        EXPECT_EQ(mat_cop_cp_cw(&a.cp[i]), 0);
    }
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(a.ce[k].ps, -1);
        EXPECT_EQ(a.ce[k].pe, -1);
        EXPECT_EQ(a.ce[k].local_edge, 11 + k);
    }
    EXPECT_DOUBLE_EQ(a.cp[0].dir, 3.0); /* leaving east */
    EXPECT_DOUBLE_EQ(a.cp[1].dir, 9.0); /* seen back from its end */
    EXPECT_DOUBLE_EQ(a.cp[2].dir, 0.0); /* the arc leaves (10, 0) northward */
    EXPECT_DOUBLE_EQ(a.cp[3].dir, 3.0); /* and comes back to (0, 10) from the east */
    EXPECT_DOUBLE_EQ(a.cp[4].dir, 6.0);
    EXPECT_EQ(a.cp[1].x, 10.0);
    EXPECT_EQ(a.cp[5].y, 0.0);

    local_edge cw = arc_edge({0, 10}, {10, 0}, {0, 0}, 1);
    ASSERT_EQ(mat__cop_add_edge_cps(&cw, 14, &a.cpc, &a.cec), 0);
    EXPECT_EQ(mat_cop_cp_cw(&a.cp[6]), 1);
    EXPECT_EQ(mat_cop_cp_arc(&a.cp[7]), 1);
}

TEST(CopKit, OddCapacityIsNotOverrun)
{
    /* The caller's array holds 5 points and 4 are in use: the next edge
     * writes two points, so the array must grow first. */
    Arrays a;
    a.cp = (crit_point *)TOV_MALLOC(5 * sizeof(crit_point));
    a.ce = (crit_edge *)TOV_MALLOC(2 * sizeof(crit_edge));
    a.cp_alloc = 5;
    a.ce_alloc = 2;
    local_edge e = seg_edge(0, 0, 1, 1);
    ASSERT_EQ(mat__cop_add_edge_cps(&e, 0, &a.cpc, &a.cec), 0);
    ASSERT_EQ(mat__cop_add_edge_cps(&e, 1, &a.cpc, &a.cec), 0);
    EXPECT_EQ(a.cp_alloc, 5);
    ASSERT_EQ(mat__cop_add_edge_cps(&e, 2, &a.cpc, &a.cec), 0);
    EXPECT_EQ(a.cp_alloc, 4 + MAT_COP_CP_STEP);
    EXPECT_EQ(a.ce_alloc, 2 + MAT_COP_CE_STEP);
    EXPECT_EQ(a.cp_num, 6);
    EXPECT_EQ(a.cp[5].x, 1.0);
}

TEST(CopKit, OtherEndAndRelease)
{
    log_clear();
    Arrays a;
    local_edge e = seg_edge(0, 0, 1, 0);
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(mat__cop_add_edge_cps(&e, k, &a.cpc, &a.cec), 0);
    /* As the ordering would link them. */
    for (int k = 0; k < 3; k++) {
        a.ce[k].ps = 2 * k;
        a.ce[k].pe = 2 * k + 1;
    }
    int other = -1;
    ASSERT_EQ(mat__cop_other_cp(2, &other, &a.cpc, &a.cec), 0);
    EXPECT_EQ(other, 3);
    ASSERT_EQ(mat__cop_other_cp(3, &other, &a.cpc, &a.cec), 0);
    EXPECT_EQ(other, 2);
    a.ce[1].pe = 4; /* point 3 is no longer an end of its edge */
    other = -7;
    EXPECT_EQ(mat__cop_other_cp(3, &other, &a.cpc, &a.cec), MAT_COP_ERR_ARG);
    EXPECT_EQ(other, -7);
    EXPECT_EQ(log_internal_count("other_np >= 0 && other_np < *(cp_control->num)"), 1);
    a.cp[0].edge = 3;
    EXPECT_EQ(mat__cop_other_cp(0, &other, &a.cpc, &a.cec), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("nedge >= 0 && nedge < *(ce_control->num)"), 1);
    EXPECT_EQ(mat__cop_other_cp(6, &other, &a.cpc, &a.cec), MAT_COP_ERR_ARG);
    EXPECT_EQ(mat__cop_other_cp(-1, &other, &a.cpc, &a.cec), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("np >= 0 && ((unsigned int)(other_np_p) > 1000) && ((unsigned int)(cp_control) > "
                                 "1000) && ((unsigned int)(ce_control) > 1000) && np < *(cp_control->num)"),
              2);

    /* Release: four points at one place between two elsewhere. */
    const double xs[] = {0, 5, 5, 5, 5, 9};
    const int use[] = {3, 3, 3, 0, 3, 3};
    for (int i = 0; i < 6; i++) {
        a.cp[i].x = xs[i];
        a.cp[i].y = 1.0;
        mat_cop_cp_set_use(&a.cp[i], use[i]);
    }
    const int low_bits = a.cp[2].flags & MAT_COP_CP_LOW_MASK;
    ASSERT_EQ(mat__cop_release_cp(2, &a.cpc), 0);
    const int want[] = {3, 2, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(mat_cop_cp_use(&a.cp[i]), want[i]) << i;
    EXPECT_EQ(a.cp[2].flags & MAT_COP_CP_LOW_MASK, low_bits);

    /* A group across the array's end: the walks wrap. */
    for (int i = 0; i < 6; i++) {
        a.cp[i].x = (i == 0 || i >= 4) ? 7.0 : (double)i;
        mat_cop_cp_set_use(&a.cp[i], 5);
    }
    ASSERT_EQ(mat__cop_release_cp(0, &a.cpc), 0);
    const int wrapped[] = {4, 5, 5, 5, 4, 4};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(mat_cop_cp_use(&a.cp[i]), wrapped[i]) << i;
    /* Every point at one place: each lowered once. */
    for (int i = 0; i < 6; i++)
        a.cp[i].x = 7.0;
    ASSERT_EQ(mat__cop_release_cp(3, &a.cpc), 0);
    const int all[] = {3, 4, 4, 4, 3, 3};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(mat_cop_cp_use(&a.cp[i]), all[i]) << i;
    /* A count already 0 stays 0. */
    mat_cop_cp_set_use(&a.cp[3], 0);
    ASSERT_EQ(mat__cop_release_cp(3, &a.cpc), 0);
    EXPECT_EQ(mat_cop_cp_use(&a.cp[3]), 0);

    EXPECT_EQ(mat__cop_release_cp(6, &a.cpc), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(cp_control) > 1000) && np >= 0 && np < *(cp_control->num)"), 1);
}

TEST(CopKit, CriticalPointOrder)
{
    auto cp = [](double x, double y, double dir, int arc, int cw, int start) {
        crit_point p;
        memset(&p, 0, sizeof p);
        p.x = x;
        p.y = y;
        p.dir = dir;
        p.flags = (arc ? MAT_COP_CP_ARC : 0) | (cw ? MAT_COP_CP_CW : 0) | (start ? MAT_COP_CP_START : 0);
        return p;
    };
    /* At one place: directions from 6 o'clock round, an exact 6 o'clock
     * last unless it is an arc end of rank 2, ties by rank. */
    std::vector<crit_point> pts = {
        cp(0, 0, 6.0, 0, 0, 1),  /* segment at 6: turned 12 */
        cp(0, 0, 7.0, 0, 0, 1),  /* turned 1 */
        cp(0, 0, 6.0, 1, 1, 1),  /* arc, start == cw: rank 2, turned 0 */
        cp(0, 0, 6.0, 1, 0, 1),  /* arc, rank 0: turned 12 */
        cp(0, 0, 3.0, 0, 0, 0),  /* turned 9 */
        cp(0, 0, 3.0, 1, 1, 0),  /* turned 9, rank 0 */
        cp(-1, 5, 0.0, 0, 0, 1), /* smaller x first */
        cp(0, -1, 0.0, 0, 0, 1), /* then smaller y */
    };
    std::vector<crit_point> sorted = pts;
    qsort(sorted.data(), sorted.size(), sizeof(crit_point), mat__cop_cp_compare);
    auto same = [](const crit_point &a, const crit_point &b) { return memcmp(&a, &b, sizeof a) == 0; };
    const int order[] = {6, 7, 2, 1, 5, 4, 3, 0};
    /* 3 (rank 0) and 0 (rank 1) both turned 12: rank 0 first. */
    for (size_t i = 0; i < sorted.size(); i++)
        EXPECT_TRUE(same(sorted[i], pts[order[i]])) << i;
    EXPECT_EQ(mat__cop_cp_compare(&pts[0], &pts[0]), 0);
}

/* The ordering against a stable sort of the same points by the point
 * comparison (ties in entry order), on points crowded onto few places
 * (many ties of x, of x and y, and of whole keys), with coordinates of
 * both signs, -0.0 among them and magnitudes from 1e-3 to 1e9, directions
 * on and next to 6 o'clock, and arc ends of every rank, entered as the
 * engine enters them or in any layout.  Every place takes
 * an even count of points, so no point is moved by a repair; the use
 * count of each is its place's size, and each edge's ends name its
 * points. */
TEST(CopKit, OrderingIsTheStableOrderOfTheComparison)
{
    const int kCases = cop_test_count(300, 30);
    std::mt19937 rng(20261216);
    const double scales[] = {1e-3, 1.0, 65536.0, 1e9};
    const double dirs[] = {0.0, 3.0, 6.0, 6.0, 5.999999, 6.000001, 11.999999, 9.0};
    auto coord = [&](double scale) {
        const int pick = (int)(rng() % 8);
        if (pick == 0)
            return -0.0;
        if (pick == 1)
            return 0.0;
        return ((double)(rng() % 41) - 20.0) * scale;
    };
    for (int c = 0; c < kCases; c++) {
        const double scale = scales[c % 4];
        const int places = 1 + (int)(rng() % 300);
        std::vector<crit_point> pts;
        for (int k = 0; k < places; k++) {
            const double x = coord(scale), y = coord(scale);
            const int count = 2 + 2 * (int)(rng() % 2);
            for (int n = 0; n < count; n++) {
                crit_point p;
                memset(&p, 0, sizeof p);
                p.x = x;
                p.y = y;
                p.dir = rng() % 3 == 0 ? (double)(rng() % 12000) / 1000.0 : dirs[rng() % 8];
                p.flags = (int)(rng() % 8);
                pts.push_back(p);
            }
        }
        std::shuffle(pts.begin(), pts.end(), rng);
        const int np = (int)pts.size();
        /* every other case in the layout the engine enters points in (the
         * start of edge k at 2k, its end at 2k + 1), the others in any */
        const bool entered = c % 2 == 0;
        for (int i = 0; i < np; i++) {
            pts[i].edge = i / 2;
            if (entered)
                pts[i].flags = (pts[i].flags & ~MAT_COP_CP_START) | (i % 2 == 0 ? MAT_COP_CP_START : 0);
        }
        std::vector<crit_point> want = pts;
        std::stable_sort(want.begin(), want.end(), [](const crit_point &p, const crit_point &q) {
            return mat__cop_cp_compare(&p, &q) < 0;
        });

        Arrays a;
        a.cp = (crit_point *)TOV_MALLOC((long long)np * sizeof(crit_point));
        a.ce = (crit_edge *)TOV_MALLOC((long long)(np / 2) * sizeof(crit_edge));
        a.cp_num = a.cp_alloc = np;
        a.ce_num = a.ce_alloc = np / 2;
        std::copy(pts.begin(), pts.end(), a.cp);
        for (int k = 0; k < np / 2; k++)
            a.ce[k] = {-1, -1, k};
        ASSERT_EQ(mat_cop_order_cps(&a.cpc, &a.cec), 0) << c;
        /* the points of one place lie together in the order: their count */
        std::vector<int> place_size(np);
        for (int g = 0; g < np;) {
            int end = g + 1;
            while (end < np && want[end].x == want[g].x && want[end].y == want[g].y)
                end++;
            std::fill(place_size.begin() + g, place_size.begin() + end, end - g);
            g = end;
        }
        for (int i = 0; i < np; i++) {
            const crit_point &got = a.cp[i];
            ASSERT_TRUE(memcmp(&got.x, &want[i].x, sizeof got.x) == 0 && memcmp(&got.y, &want[i].y, sizeof got.y) == 0 &&
                        got.dir == want[i].dir && got.edge == want[i].edge &&
                        (got.flags & MAT_COP_CP_LOW_MASK) == want[i].flags)
                << c << " " << i;
            ASSERT_EQ(mat_cop_cp_use(&got), place_size[i]) << c << " " << i;
            const crit_edge &e = a.ce[got.edge];
            ASSERT_TRUE(e.ps == i || e.pe == i) << c << " " << i;
        }
    }
}

TEST(CopKit, GraphEntriesAndBadPointers)
{
    log_clear();
    local_edges_store store;
    local_edges_control pool;
    mat_cop_pool_wire(&store, &pool);
    g_cont g;
    mat_cop_graph_init(&g);
    int i = -1;
    ASSERT_EQ(mat__cop_alloc_local_edge(&i, &pool), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(store.alloc_local_edges, 1000);
    EXPECT_EQ(store.num_free, 999);
    local_edge *e = &store.local_edges[i];
    *e = seg_edge(1, 2, 3, 4);
    e->limits = {1, 2, 3, 4};
    ASSERT_EQ(mat__cop_append_edge(&g, e, i, 1, &pool), 0);
    EXPECT_EQ(g.limits.x_max, -2147483647.0); /* no_limits */
    EXPECT_EQ(g.first, 0);
    ASSERT_EQ(mat__cop_clear_graph(&g, &pool), 0);
    EXPECT_EQ(store.num_free, 1000);

    EXPECT_EQ(mat__cop_alloc_local_edge(nullptr, &pool), MAT_COP_ERR_ARG);
    EXPECT_EQ(mat__cop_alloc_local_edge(&i, (local_edges_control *)1000), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(num_edge_p) > 1000) && ((unsigned int)(local_edges_control) > 1000)"),
              2);
    EXPECT_EQ(mat__cop_clear_graph(nullptr, &pool), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(g_cont) > 1000) && ((unsigned int)(local_edges_control) > 1000)"), 1);
    EXPECT_EQ(mat__cop_append_edge(&g, nullptr, 0, 0, &pool), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(cont) > 1000) && ((unsigned int)(edge) > 1000) && "
                                 "((unsigned int)(local_edges_control) > 1000)"),
              1);
    Arrays a;
    local_edge s = seg_edge(0, 0, 1, 0);
    EXPECT_EQ(mat__cop_add_edge_cps(&s, 0, nullptr, &a.cec), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(edge) > 1000) && ((unsigned int)(cp_control) > 1000) && "
                                 "((unsigned int)(ce_control) > 1000)"),
              1);
    cp_control broken = {&a.cp_num, &a.cp_alloc, nullptr};
    EXPECT_EQ(mat__cop_add_edge_cps(&s, 0, &broken, &a.cec), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(cp_array_p) > 1000) && ((unsigned int)(ce_array_p) > 1000)"), 1);
    EXPECT_EQ(mat__cop_release_cp(0, nullptr), MAT_COP_ERR_ARG);
    a.cp_num = 1;
    EXPECT_EQ(mat__cop_release_cp(0, &a.cpc), MAT_COP_ERR_ARG); /* no array behind the count */
    EXPECT_EQ(log_internal_count("((unsigned int)(cp_array) > 1000) && cp_array_num > 0"), 1);
    a.cp_num = 0;
    EXPECT_EQ(a.cp, nullptr);
    mat_cop_pool_release(&pool);
}

} // namespace
