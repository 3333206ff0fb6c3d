/*
 * The 2-D index's cell store against its reference, the documented sorted
 * copies: two indexes fed the same operations give the same statuses, the
 * same hit lists in the same order, and the same get_info and
 * get_alloc_info figures; the unordered find gives the same objects, and
 * the first of a few hit objects is the one the find reports first.  Workloads: board boxes with a million small
 * finds and whole-board finds, the boolean engine's interleaved updates and
 * finds, and a random stress of every operation (updates that grow, move
 * and shrink boxes, removals, finds with and without the sort flag, find
 * mode off, sorts, clears, many equal starts, objects with several
 * entries, inverted and out-of-range coordinates, custom size classes).
 */
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tov/container_log.h"
#include "tov/tov_2d.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 20;
#else
constexpr int kScale = 1;
#endif

struct Pair {
    int cells = 0, ref = 0;
    ind_list hc, hr, hu;
    long long finds = 0, hits = 0;

    Pair(const int *bounds, int num_bounds, const int *quanta)
    {
        tov_2d_set_reference(0);
        EXPECT_EQ(tov__2d_create(bounds, num_bounds, quanta, &cells), 0);
        tov_2d_set_reference(1);
        EXPECT_EQ(tov__2d_create(bounds, num_bounds, quanta, &ref), 0);
        tov_2d_set_reference(0);
        tov__sort_ind_list_construct(&hc, 0, 64);
        tov__sort_ind_list_construct(&hr, 0, 64);
        tov__sort_ind_list_construct(&hu, 0, 64);
    }
    ~Pair()
    {
        EXPECT_EQ(tov__2d_delete(cells), 0);
        EXPECT_EQ(tov__2d_delete(ref), 0);
        tov__sort_ind_list_destruct(&hc);
        tov__sort_ind_list_destruct(&hr);
        tov__sort_ind_list_destruct(&hu);
    }

    void update(int x0, int y0, int x1, int y1, int ind)
    {
        ASSERT_EQ(tov__2d_update(cells, x0, y0, x1, y1, ind), tov__2d_update(ref, x0, y0, x1, y1, ind));
    }
    void remove(int ind) { ASSERT_EQ(tov__2d_remove(cells, ind), tov__2d_remove(ref, ind)); }
    void sort(int flag) { ASSERT_EQ(tov__2d_sort(cells, flag), tov__2d_sort(ref, flag)); }
    void clear() { ASSERT_EQ(tov__2d_clear(cells), tov__2d_clear(ref)); }
    void find_mode(int flag)
    {
        ASSERT_EQ(tov__2d_set_find_mode(cells, flag), tov__2d_set_find_mode(ref, flag));
    }
    void find(int x0, int y0, int x1, int y1, int sort_flag)
    {
        int sc = tov__2d_find(cells, x0, y0, x1, y1, sort_flag, &hc);
        int sr = tov__2d_find(ref, x0, y0, x1, y1, sort_flag, &hr);
        ASSERT_EQ(sc, sr);
        ASSERT_EQ(hc.num, hr.num) << "find (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") sort " << sort_flag
                                  << " after " << finds << " finds";
        ASSERT_TRUE(hc.num == 0 || memcmp(hc.ind, hr.ind, (size_t)hc.num * sizeof(int)) == 0)
            << "hit order of find (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") sort " << sort_flag
            << " after " << finds << " finds";
        finds++;
        hits += hc.num;
        if (sort_flag == 0)
            find_unordered(x0, y0, x1, y1);
        if (sort_flag == 0 && finds % 7 == 0)
            first_of(x0, y0, x1, y1);
    }
    /* Of three hit objects and objects the find did not report (absent,
     * or with entries elsewhere only), the one the find reported first,
     * in both stores (the find's list in hc); of the others alone, none. */
    void first_of(int x0, int y0, int x1, int y1)
    {
        const int n = hc.num;
        int missed[2], num_missed = 0;
        for (int ind = (int)(finds % 53); ind < 700 && num_missed < 2; ind += 47)
            if (std::find(hc.ind, hc.ind + n, ind) == hc.ind + n)
                missed[num_missed++] = ind;
        if (n == 0 || num_missed < 2)
            return;
        const int objs[5] = {missed[0], hc.ind[n - 1], hc.ind[(2 * n) / 3], missed[1], hc.ind[n / 2]};
        const int want = hc.ind[n / 2];
        for (int id : {cells, ref}) {
            int first = -2;
            ASSERT_EQ(tov_2d_find_first_of(id, x0, y0, x1, y1, objs, 5, &hu, &first), 0);
            ASSERT_EQ(first, want) << "first of three hits of (" << x0 << "," << y0 << ")-(" << x1 << "," << y1
                                   << ") after " << finds << " finds" << (id == ref ? " (reference)" : "");
            ASSERT_EQ(tov_2d_find_first_of(id, x0, y0, x1, y1, missed, 2, &hu, &first), 0);
            ASSERT_EQ(first, -1) << "first of two objects missed by (" << x0 << "," << y0 << ")-(" << x1 << ","
                                 << y1 << ") after " << finds << " finds" << (id == ref ? " (reference)" : "");
        }
    }
    /* The unordered find reports the same objects, each once, in both
     * stores. */
    void find_unordered(int x0, int y0, int x1, int y1)
    {
        std::vector<int> want(hc.ind, hc.ind + hc.num);
        std::sort(want.begin(), want.end());
        for (int id : {cells, ref}) {
            ASSERT_EQ(tov_2d_find_unordered(id, x0, y0, x1, y1, &hu), 0);
            std::vector<int> got(hu.ind, hu.ind + hu.num);
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want) << "unordered find (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") after "
                                 << finds << " finds" << (id == ref ? " (reference)" : "");
        }
    }
    void figures()
    {
        tov_2d_info ic, ir;
        ASSERT_EQ(tov__2d_get_info(cells, &ic), 0);
        ASSERT_EQ(tov__2d_get_info(ref, &ir), 0);
        ASSERT_EQ(memcmp(&ic, &ir, sizeof ic), 0);
        int ac = 0, uc = 0, ar = 0, ur = 0;
        ASSERT_EQ(tov__2d_get_alloc_info(cells, &ac, &uc), 0);
        ASSERT_EQ(tov__2d_get_alloc_info(ref, &ar, &ur), 0);
        ASSERT_EQ(ac, ar);
        ASSERT_EQ(uc, ur);
    }
};

struct Cells {
    int x0, y0, x1, y1;
};

/* Boxes of a 600 x 500 mm board in cells, as the benchmark draws them:
 * pads and track pieces, one in a hundred up to 20 mm, one in 100,000 up to
 * the board; long thin tracks now and then. */
Cells board_box(std::mt19937 &rng)
{
    const int w = 600 * 400000, h = 500 * 400000;
    int r = (int)(rng() % 100000);
    int max_len = r == 0 ? w : r < 1000 ? 20 * 400000 : 3 * 400000;
    long long dx = 40000 + (long long)(rng() % (unsigned)max_len), dy = 40000 + (long long)(rng() % (unsigned)max_len);
    if (rng() % 200 == 0)
        (rng() & 1 ? dx : dy) = (long long)(rng() % (unsigned)w); /* a long track */
    int x = (int)(rng() % (unsigned)w) - w / 2, y = (int)(rng() % (unsigned)h) - h / 2;
    return {tov_2d_cell_lo(x), tov_2d_cell_lo(y), tov_2d_cell_hi((int)(x + dx)), tov_2d_cell_hi((int)(y + dy))};
}

TEST(Index2dEquivalence, BoardBoxesMillionSmallFindsAndWholeBoard)
{
    log_start();
    const int n = 40000 / kScale, finds = 1000000 / kScale;
    Pair p(nullptr, 0, nullptr);
    std::mt19937 rng(11);
    for (int i = 0; i < n; i++) {
        Cells c = board_box(rng);
        p.update(c.x0, c.y0, c.x1, c.y1, i);
    }
    p.sort(1);
    p.figures();
    for (int f = 0; f < finds && !::testing::Test::HasFatalFailure(); f++) {
        Cells c = board_box(rng);
        p.find(c.x0, c.y0, c.x0 + (c.x1 - c.x0) % 4, c.y0 + (c.y1 - c.y0) % 4, f % 7 == 0);
    }
    for (int f = 0; f < 1000 / kScale && !::testing::Test::HasFatalFailure(); f++) { /* large finds */
        Cells c = board_box(rng);
        p.find(c.x0 - 180, c.y0 - 150, c.x0 + 180, c.y0 + 150, 0);
    }
    p.find(-32768, -32768, 32767, 32767, 0); /* the whole board, both axes */
    p.find(-32768, -32767, 32767, 32767, 0);
    p.find(-32768, -32768, 32767, 32767, 1);
    p.figures();
    EXPECT_GT(p.hits, (long long)finds / kScale / 2);
    EXPECT_EQ(internal_records(), 0);
}

TEST(Index2dEquivalence, InterleavedUpdatesAndFinds)
{
    log_start();
    static const int engine_quanta[4] = {30, 30, 10000, 30};
    Pair p(nullptr, 0, engine_quanta);
    std::mt19937 rng(12);
    const int n = 300000 / kScale;
    for (int i = 0; i < n && !::testing::Test::HasFatalFailure(); i++) {
        Cells c = board_box(rng);
        p.update(c.x0, c.y0, c.x1, c.y1, i);
        if (i % 30 == 29)
            p.find(c.x0, c.y0, c.x0 + 1, c.y0 + 1, 0);
        if (i % 50000 == 0)
            p.figures();
    }
    p.figures();
    EXPECT_EQ(internal_records(), 0);
}

/* Every operation at random on a small board, where boxes crowd and starts
 * repeat. */
void stress(const int *bounds, int num_bounds, const int *quanta, unsigned seed, int ops)
{
    Pair p(bounds, num_bounds, quanta);
    std::mt19937 rng(seed);
    const int objects = 3000;
    std::vector<Cells> stored(objects, Cells{0, 0, -1, -1});
    auto coord = [&](int span) { return (int)(rng() % (unsigned)(2 * span + 1)) - span; };
    for (int op = 0; op < ops && !::testing::Test::HasFatalFailure(); op++) {
        int r = (int)(rng() % 1000);
        int ind = (int)(rng() % objects);
        if (r < 600) {
            int span = rng() % 10 == 0 ? 32767 : 300;
            int x = coord(span), y = coord(span);
            int w = rng() % 20 == 0 ? (int)(rng() % 3000) : (int)(rng() % 40);
            int h = rng() % 20 == 0 ? (int)(rng() % 3000) : (int)(rng() % 40);
            if (rng() % 8 == 0 && stored[ind].x1 >= stored[ind].x0) { /* inside, or growing, the stored box */
                Cells s = stored[ind];
                x = s.x0 + (int)(rng() % 3) - 1;
                y = s.y0 + (int)(rng() % 3) - 1;
                w = s.x1 - s.x0 + (int)(rng() % 3) - 1;
                h = s.y1 - s.y0 + (int)(rng() % 3) - 1;
            }
            if (rng() % 50 == 0) /* inverted: refused */
                w = -1 - (int)(rng() % 5);
            if (rng() % 100 == 0) /* beyond 16 bits: the low 16 bits count */
                x += 65536 * (int)(rng() % 5 + 1);
            p.update(x, y, x + w, y + h, rng() % 200 == 0 ? -(int)(rng() % 5) - 1 : ind);
            stored[ind] = {x, y, x + w, y + h};
        } else if (r < 680) {
            p.remove(rng() % 100 == 0 ? objects + 100000 : ind);
        } else if (r < 950) {
            int span = rng() % 10 == 0 ? 32767 : 320;
            int x = coord(span), y = coord(span);
            int w = rng() % 10 == 0 ? (int)(rng() % 2000) : (int)(rng() % 30);
            int h = rng() % 10 == 0 ? (int)(rng() % 2000) : (int)(rng() % 30);
            if (rng() % 40 == 0)
                std::swap(x, w); /* now and then inverted or odd */
            p.find(x, y, x + w, y + h, (int)(rng() % 2));
        } else if (r < 970) {
            p.sort((int)(rng() % 3));
        } else if (r < 985) {
            p.find_mode((int)(rng() % 2));
        } else if (r < 988) {
            p.clear();
        } else if (r < 990) {
            p.find(-32768, -32768, 32767, 32767, (int)(rng() % 2));
        } else {
            p.figures();
        }
    }
    p.figures();
}

TEST(Index2dEquivalence, RandomOperations)
{
    log_start();
    static const int engine_quanta[4] = {30, 30, 10000, 30};
    static const int tiny_quanta[4] = {3, 2, 5, 1};
    static const int odd_bounds[6] = {5, 3, 40, 40, 70000, 0xFFFF}; /* not rising, a bound past 16 bits */
    static const int one_bound[1] = {0xFFFF};
    static const int many_bounds[12] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 1000, 0xFFFF};
    stress(nullptr, 0, nullptr, 21, 200000 / kScale);
    stress(nullptr, 0, engine_quanta, 22, 200000 / kScale);
    stress(nullptr, 0, tiny_quanta, 23, 100000 / kScale);
    stress(odd_bounds, 6, engine_quanta, 24, 100000 / kScale);
    stress(one_bound, 1, tiny_quanta, 25, 50000 / kScale);
    stress(many_bounds, 12, nullptr, 26, 100000 / kScale);
}

/* Many objects on few starts: the order among equal starts comes from the
 * folds (later first), then extent and number. */
TEST(Index2dEquivalence, EqualStartsAcrossFolds)
{
    log_start();
    static const int quanta[4] = {10, 7, 100, 10};
    Pair p(nullptr, 0, quanta);
    std::mt19937 rng(31);
    p.find(0, 0, 0, 0, 0); /* find mode */
    for (int i = 0; i < 3000 && !::testing::Test::HasFatalFailure(); i++) {
        int x = (int)(rng() % 4), y = (int)(rng() % 4);
        p.update(x, y, x + (int)(rng() % 25), y + (int)(rng() % 25), (int)(rng() % 700));
        if (i % 13 == 0)
            p.find(0, 0, 30, (int)(rng() % 40), 0);
        if (i % 17 == 0)
            p.find(0, 0, (int)(rng() % 40), 30, 0);
        if (i % 101 == 0)
            p.remove((int)(rng() % 700));
    }
    p.figures();
}

/* Ordered finds give the same hits in the same order whether their
 * order comes from the key range the levels bound in advance or, as
 * before, from a walk over the hits' own keys: small and large finds, few
 * and many entries (one or two passes over the sequence part, or its top
 * bits and insertion), size classes of the default and custom bounds,
 * objects with several entries, inverted and whole-board queries. */
TEST(Index2dEquivalence, OrderedFindsMatchTheLiteralOrdering)
{
    log_start();
    static const int engine_quanta[4] = {30, 30, 10000, 30};
    static const int many_bounds[12] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 1000, 0xFFFF};
    struct Case {
        const int *bounds;
        int num_bounds, objects, board, finds;
        unsigned seed;
    };
    const Case cases[] = {
        {nullptr, 0, 3000, 120, 300, 41},       /* few entries: one exact pass */
        {nullptr, 0, 60000, 1500, 300, 42},     /* many: two passes, or top bits */
        {many_bounds, 12, 20000, 600, 300, 43}, /* many ranks */
    };
    ind_list literal, bounded;
    tov__sort_ind_list_construct(&literal, 0, 64);
    tov__sort_ind_list_construct(&bounded, 0, 64);
    long long large = 0;
    for (const Case &c : cases) {
        int id = 0;
        ASSERT_EQ(tov__2d_create(c.bounds, c.num_bounds, engine_quanta, &id), 0);
        std::mt19937 rng(c.seed);
        auto coord = [&]() { return (int)(rng() % (unsigned)(2 * c.board + 1)) - c.board; };
        const int objects = c.objects / kScale;
        ASSERT_EQ(tov__2d_find(id, 0, 0, 0, 0, 0, &bounded), 0); /* find mode: folds as objects come */
        for (int i = 0; i < objects; i++) {
            int x = coord(), y = coord();
            int w = rng() % 50 == 0 ? (int)(rng() % 2000) : (int)(rng() % 6);
            int h = rng() % 50 == 0 ? (int)(rng() % 2000) : (int)(rng() % 6);
            ASSERT_EQ(tov__2d_update(id, x, y, x + w, y + h, i % 5 == 4 ? (int)(rng() % (unsigned)(i + 1)) : i), 0);
            if (rng() % 40 == 0) {
                ASSERT_EQ(tov__2d_remove(id, (int)(rng() % (unsigned)(i + 1))), 0);
            }
        }
        for (int f = 0; f < c.finds / kScale + 3; f++) {
            int x = coord(), y = coord();
            int w = (int)(rng() % (unsigned)(f % 3 == 0 ? c.board : 40)), h = (int)(rng() % (unsigned)(f % 3 == 0 ? c.board : 40));
            int q[4] = {x, y, x + w, y + h};
            if (f % 29 == 0)
                std::swap(q[0], q[2]); /* inverted */
            if (f < 3) /* the whole board, along y and x, and along a thin band */
                q[0] = -32768, q[1] = -32768 + (f == 1), q[2] = 32767, q[3] = f == 2 ? -32768 + 100 : 32767;
            tov_2d_set_literal_order(1);
            const int sl = tov__2d_find(id, q[0], q[1], q[2], q[3], 0, &literal);
            tov_2d_set_literal_order(0);
            const int sb = tov__2d_find(id, q[0], q[1], q[2], q[3], 0, &bounded);
            ASSERT_EQ(sl, 0);
            ASSERT_EQ(sb, 0);
            ASSERT_EQ(std::vector<int>(bounded.ind, bounded.ind + bounded.num),
                      std::vector<int>(literal.ind, literal.ind + literal.num))
                << "find (" << q[0] << "," << q[1] << ")-(" << q[2] << "," << q[3] << ") of case seed " << c.seed;
            large += literal.num > 384;
        }
        ASSERT_EQ(tov__2d_delete(id), 0);
    }
    EXPECT_GT(large, 20 / kScale);
    tov__sort_ind_list_destruct(&literal);
    tov__sort_ind_list_destruct(&bounded);
    EXPECT_EQ(internal_records(), 0);
}

} // namespace
