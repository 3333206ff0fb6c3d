/*
 * The pattern fill's cell bitmap: the lattice anchored at the origin, the
 * bitmap records and conversions, the cell walks of segments and arcs
 * against exact integer geometry, the flood fill and the pocket removal,
 * the island bitmap against an exact oracle, the display calls and the
 * guards of the cell and trace counts.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "mat/mat_test_log.h"
#include "mat/plan/pat_bitmap_util.h"
#include "mat/shape/mat_trans.h"
#include "support/case_count.h"
#include "tov/tov_mem.h"

using namespace pat_test;

namespace {

/* The text of the last failed check, for failure messages. */
std::string last_check()
{
    // Walks from the newest record back and skips those without a condition text, so an ordinary
    // message after the failed check does not hide it.
    for (auto it = log_records().rbegin(); it != log_records().rend(); ++it)
        if (!it->check.empty())
            return it->check;
    return std::string();
}

// Taken before and after a piece of work; an equal count means that whatever was allocated in
// between has been returned.
int live_blocks()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

// Fills in the rectangle alone. The polygon pointer stays null, so it has to be set before the
// record goes to mat_pat_build_bitmap.
r2p rect_r2p(int x, int y, int w, int h)
{
    r2p r;
    memset(&r, 0, sizeof r);
    r.r = {{x, y}, w, h};
    return r;
}

/* ---- lattice --------------------------------------------------------------- */

TEST(PatBitmap, GridOfTheSquareIsExact)
{
    log_clear();
    Env env(500, 500);
    mat_cont_struc *c = island_cont(rect_ring(0, 0, 10000, 10000), {});
    point o = {0, 0};
    r2p *rects = nullptr;
    int n = 0;
    ASSERT_EQ(mat_pat_r2p_rects(c, &o, 1000, 1000, &rects, &n), 0);
    ASSERT_EQ(n, 1);
    // The corner lies on the lattice -2 + 1000 k, here with k = -2. The right side is at -2002 +
    // 13004 = 11002, past the square's edge at 10000.
    EXPECT_EQ(rects[0].r.pll.x, -2002);
    EXPECT_EQ(rects[0].r.pll.y, -2002);
    EXPECT_EQ(rects[0].r.w, 13004);
    EXPECT_EQ(rects[0].r.h, 13004);
    bmp bm;
    ASSERT_EQ(mat_pat_bmp_create(&rects[0], 1000, 1000, 0, &bm), 0);
    // Fourteen cells of 1000 cover 13004; the bitmap has two columns and three rows more than
    // that, which serve as margins.
    EXPECT_EQ(bm.n_cols, 16);
    EXPECT_EQ(bm.n_row, 17);
    EXPECT_EQ(bm.max_id, 16 * 17 - 1);
    // One bit per cell: 16 * 17 = 272 cells take exactly 34 bytes.
    EXPECT_EQ(bm.bmp_length, 17 * 2);
    /* A point on a cell's left edge is in that cell, one unit left in the
     * cell before. */
    point on = {-2002 + 3 * 1000, 500}, left = {-2002 + 3 * 1000 - 1, 500};
    int id_on = 0, id_left = 0;
    ASSERT_EQ(mat_pat_pt2id(&id_on, &bm, &on), 0);
    ASSERT_EQ(mat_pat_pt2id(&id_left, &bm, &left), 0);
    EXPECT_EQ(id_on - id_left, 1);
    mat_rect r;
    ASSERT_EQ(mat_pat_id2rect(&bm, &r, id_on), 0);
    EXPECT_EQ(r.pll.x, on.x);
    point llc;
    ASSERT_EQ(mat_pat_pt2llc(&bm, &left, &llc), 0);
    // The point on the edge has x = 998 and the other 997, so the latter's cell starts at 998 -
    // 1000 = -2.
    EXPECT_EQ(llc.x, on.x - 1000);
    mat_pat_bmp_free(&bm);
    // The free also resets the pointer in the record, so a stale address is not left behind.
    EXPECT_EQ(bm.bmp, nullptr);
    tov__mem_free(rects, 1, __FILE__, __LINE__);
    mat__cont_free(c);
}

TEST(PatBitmap, CornersLieOnTheLatticeOfTheOrigin)
{
    log_clear();
    std::mt19937 rng(7);
    struct Case {
        point origin;
        int a, b;
        // Each residue is the magnitude of the origin coordinate less 2, taken modulo the cell
        // size: 0 gives 998, and both 300 and -300 give 298. For 12345 and a cell of 700 it is
        // 12343 % 700 = 443.
        int want_x, want_y; /* corner residues */
    } cases[] = {
        {{0, 0}, 1000, 1000, 998, 998},
        {{-300, 0}, 1000, 1000, 298, 998},
        {{300, 0}, 1000, 1000, 298, 998},
        {{12345, -777}, 700, 900, (12345 - 2) % 700, (777 - 2) % 900},
    };
    for (const Case &cs : cases) {
        for (int t = 0; t < 20; t++) {
            // The pattern may be several times as wide as a cell, so the corner may have to lie
            // more than one cell to the left of the polygon.
            int pw = std::uniform_int_distribution<int>(1, 3000)(rng);
            Env env(pw, pw + 7);
            int x0 = std::uniform_int_distribution<int>(-50000, 50000)(rng);
            int y0 = std::uniform_int_distribution<int>(-50000, 50000)(rng);
            int w = std::uniform_int_distribution<int>(100, 40000)(rng);
            // With the smallest w of 100 the outline is 100 high, so the hole, which ends 60 to
            // the right and 40 up, fits in every case.
            mat_cont_struc *c = island_cont(rect_ring(x0, y0, x0 + w, y0 + w / 2 + 50),
                                            {rect_ring(x0 + 10, y0 + 10, x0 + 60, y0 + 40)});
            r2p *rects = nullptr;
            int n = 0;
            ASSERT_EQ(mat_pat_r2p_rects(c, &cs.origin, cs.a, cs.b, &rects, &n), 0);
            // One rectangle per polygon, the hole included.
            ASSERT_EQ(n, 2);
            for (int i = 0; i < n; i++) {
                const mat_rect &r = rects[i].r;
                // The remainder of a negative number is negative in C++: -2002 % 1000 is -2, and
                // adding 1000 before the second modulo gives 998.
                EXPECT_EQ(((r.pll.x % cs.a) + cs.a) % cs.a, cs.want_x);
                EXPECT_EQ(((r.pll.y % cs.b) + cs.b) % cs.b, cs.want_y);
                /* A pattern box left of the polygon, the rectangle below it,
                 * and the polygon's far corner in a cell that is no margin. */
                const limits &lim = rects[i].poly[1].e.lim.limits;
                EXPECT_LE((long long)r.pll.x, (long long)lim.x_min - pw);
                EXPECT_LE((long long)r.pll.y, (long long)lim.y_min - 2);
                bmp bm;
                // The bitmap takes the cell height before the width, whereas mat_pat_r2p_rects
                // takes the width first. Swapping them goes unnoticed with square cells and shows
                // with 700 by 900.
                ASSERT_EQ(mat_pat_bmp_create(&rects[i], cs.b, cs.a, 0, &bm), 0);
                point far = {lim.x_max, lim.y_max};
                int id = 0, row = 0, col = 0;
                ASSERT_EQ(mat_pat_pt2id(&id, &bm, &far), 0);
                mat_pat_id2rc(id, &bm, &row, &col);
                // The last column and the last two rows have to stay free of the polygon, since
                // the outer fill needs a way round it.
                EXPECT_LE(col, bm.n_cols - 2);
                EXPECT_LE(row, bm.n_row - 3);
                mat_pat_bmp_free(&bm);
            }
            tov__mem_free(rects, 1, __FILE__, __LINE__);
            mat__cont_free(c);
        }
    }
}

TEST(PatBitmap, RectangleRefusals)
{
    log_clear();
    mat_cont_struc *c = island_cont(rect_ring(0, 0, 10000, 10000), {});
    point o = {0, 0};
    r2p *rects = nullptr;
    int n = 0;
    {
        // The zero width is confined to this block; the Env after it sets a usable size, so that
        // the later refusals have a different cause.
        Env env(0, 500);
        EXPECT_EQ(mat_pat_r2p_rects(c, &o, 1000, 1000, &rects, &n), 25002);
        EXPECT_EQ(log_internal_count("PAT_W > 0 && PAT_H > 0"), 1);
    }
    Env env(500, 500);
    // A bad cell size or a bad contour gives 25001, a bad pattern size or an overflow 25002. The
    // condition texts are compared literally, spaces included.
    EXPECT_EQ(mat_pat_r2p_rects(c, &o, 0, 1000, &rects, &n), 25001);
    EXPECT_EQ(log_internal_count("dx>0&&dy>0"), 1);
    /* A contour whose first polygon is a hole. */
    std::vector<mat_cont_struc *> polys = {fx_poly_pts(oriented(rect_ring(0, 0, 10, 10), false), false)};
    mat_cont_struc *h = fx_cont(polys);
    EXPECT_EQ(mat_pat_r2p_rects(h, &o, 1000, 1000, &rects, &n), 25001);
    EXPECT_EQ(log_internal_count("is_island==1"), 1);
    // The refused calls have not set the pointer, so the caller has nothing to release.
    EXPECT_EQ(rects, nullptr);
    mat__cont_free(h);
    /* A rectangle reaching past the int range. */
    mat_cont_struc *big = island_cont(rect_ring(0, 0, 2147000000, 10), {});
    {
        // 2147000000 plus the pattern width of 600000 is 2147600000, more than the largest int,
        // 2147483647.
        Env wide(600000, 500);
        EXPECT_EQ(mat_pat_r2p_rects(big, &o, 1000, 1000, &rects, &n), 25002);
    }
    EXPECT_EQ(rects, nullptr);
    mat__cont_free(big);
    mat__cont_free(c);
}

/* ---- bitmap records ---------------------------------------------------------- */

TEST(PatBitmap, CopyAddMergeAndConversions)
{
    log_clear();
    Env env(500, 500);
    // The corners differ by 5000 and 4000, whole multiples of the cell size, so both bitmaps lie
    // on one lattice and a cell of one is exactly a cell of the other.
    r2p big = rect_r2p(-2002, -2002, 20004, 15004), small = rect_r2p(2998, 1998, 6004, 5004);
    bmp to, me, copy;
    ASSERT_EQ(mat_pat_bmp_create(&big, 1000, 1000, 0, &to), 0);
    ASSERT_EQ(mat_pat_bmp_create(&small, 1000, 1000, 0, &me), 0);
    /* Set cells of me in its inner area and in its margins. */
    std::vector<int> set_ids;
    for (int id = 0; id <= me.max_id; id += 3) {
        ASSERT_EQ(mat_pat_set_cell(id, &me, 0xFF), 0);
        set_ids.push_back(id);
    }
    ASSERT_EQ(mat_pat_bmp_dup(&me, &copy), 0);
    // Cell 1 is not a multiple of 3 and so is clear in me; if the duplicate shared its bits, the
    // read below would find it set.
    ASSERT_EQ(mat_pat_set_cell(1, &copy, 0xFF), 0);
    unsigned char col = 0;
    ASSERT_EQ(mat_pat_get_cell(1, &me, &col), 0);
    EXPECT_EQ(col, 0) << "the copy has its own bits";
    ASSERT_EQ(mat_pat_bmp_add(&to, &me), 0);
    for (int id = 0; id <= to.max_id; id++) {
        mat_rect r;
        ASSERT_EQ(mat_pat_id2rect(&to, &r, id), 0);
        bool want = false;
        int me_id = -1;
        // Looks for the cell of me at the corner of this cell. A failure just means that the
        // corner lies outside me, and nothing is expected to be set there.
        if (mat_pat_pt2id(&me_id, &me, &r.pll) == 0) {
            int row = 0, c = 0;
            mat_pat_id2rc(me_id, &me, &row, &c);
            mat_rect mr;
            mat_pat_id2rect(&me, &mr, me_id);
            // The add leaves out the first column and the first and last row of me, but takes its
            // last column. A set cell in one of the margins must therefore not appear in the
            // target.
            want = mr.pll.x == r.pll.x && mr.pll.y == r.pll.y && row >= 1 && row <= me.n_row - 2 && c >= 1 &&
                   c <= me.n_cols - 1 && me_id % 3 == 0;
        }
        ASSERT_EQ(mat_pat_get_cell(id, &to, &col), 0);
        EXPECT_EQ(col != 0, want) << "id " << id;
    }
    /* Merging: colour equal to other changes nothing; colour 0 sets the
     * clear cells of the other bitmap. */
    bmp a, b;
    ASSERT_EQ(mat_pat_bmp_dup(&me, &a), 0);
    ASSERT_EQ(mat_pat_bmp_create(&small, 1000, 1000, 0, &b), 0);
    ASSERT_EQ(mat_pat_bmp_merge(&b, &a, 0, 0), 0);
    ASSERT_EQ(mat_pat_bmp_merge(&b, &a, 0xFF, 0xFF), 0);
    for (int i = 0; i < b.bmp_length; i++)
        EXPECT_EQ(b.bmp[i], 0);
    ASSERT_EQ(mat_pat_bmp_merge(&b, &a, 0, 0xFF), 0);
    for (int id = 0; id <= b.max_id; id++) {
        ASSERT_EQ(mat_pat_get_cell(id, &b, &col), 0);
        // a has the multiples of 3 set, so its clear cells are the others, and those are the ones
        // now set in b.
        EXPECT_EQ(col != 0, id % 3 != 0);
    }
    int first = -1;
    ASSERT_EQ(mat_pat_byte2id(&first, 3, &b), 0);
    // A byte holds eight cells, so byte 3 begins with cell 24. The byte just past the end is
    // refused.
    EXPECT_EQ(first, 24);
    EXPECT_EQ(mat_pat_byte2id(&first, b.bmp_length, &b), 25002);
    EXPECT_EQ(log_internal_count("byte_num < bmp->bmp_length"), 1);
    /* Different lengths cannot be merged, a bigger bitmap cannot be added. */
    EXPECT_EQ(mat_pat_bmp_merge(&to, &me, 0xFF, 0), 25002);
    EXPECT_EQ(mat_pat_bmp_add(&me, &to), 25002);
    point far = {40000, 0};
    int id = 0;
    // The comparison loop has looked up many points outside me, and those lookups may have logged
    // the same condition; without clearing, the count of 1 could not be relied on.
    log_clear();
    // me starts at 2998 and is 6004 wide, so x = 40000 falls about 37 cells to the right of its
    // corner.
    EXPECT_EQ(mat_pat_pt2id(&id, &me, &far), 25002);
    EXPECT_EQ(log_internal_count("col < bmp->n_cols"), 1);
    for (bmp *x : {&to, &me, &copy, &a, &b})
        mat_pat_bmp_free(x);
}

TEST(PatBitmap, CellCountBeyondTheIntRangeIsRefused)
{
    log_clear();
    int before = live_blocks();
    // 2000000000 / 3 is about 667 million cells along each side; the product is far beyond
    // 0x7fffffff and has to be tested in a wider type than int.
    r2p huge = rect_r2p(-1000000000, -1000000000, 2000000000, 2000000000);
    bmp bm;
    // Zeroed so that a null bmp afterwards proves that the refused call has left no block in the
    // record.
    memset(&bm, 0, sizeof bm);
    EXPECT_EQ(mat_pat_bmp_create(&huge, 3, 3, 0, &bm), 25002);
    EXPECT_EQ(log_internal_count("n_row*n_cols <= 0x7fffffff"), 1);
    EXPECT_EQ(bm.bmp, nullptr);
    /* The trace capacity of a long outline with small cells and a big
     * pattern box leaves the int range. */
    Env env(3000000, 3000000);
    mat_cont_struc *c = island_cont(rect_ring(0, 0, 2000000000, 2000000000), {});
    r2p r = huge;
    mat_cont_struc *poly = nullptr;
    ASSERT_EQ(mat__cont_get_poly(c, 2, &poly), 0);
    r.poly = poly;
    trace_buff *buf = nullptr;
    // Neither 0 nor a possible count, so the check below shows that the refusal came before the
    // count was written.
    int n = -1;
    EXPECT_EQ(mat_pat_build_bitmap(&r, 1, 1000, 1000, &bm, &buf, &n), 25002);
    EXPECT_EQ(log_internal_count("size_trace >=0"), 1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(n, -1);
    mat__cont_free(c);
    EXPECT_EQ(live_blocks(), before);
}

/* ---- walks ------------------------------------------------------------- */

struct Walk {
    bmp bm;
    trace_buff *buf = nullptr;
    // n counts the used entries, and the walks append after them and adjust buf and size as
    // needed. Setting n to 0 starts a new trace in the same buffer.
    int n = 0, size = 0;
    /* A bitmap reaching half_x and half_y around the origin, its corners
     * off the origin's lattice. */
    Walk(int a, int b, int half_x = 100000, int half_y = 100000)
    {
        r2p r = rect_r2p(-half_x + 17, -half_y + 5, 2 * half_x, 2 * half_y);
        EXPECT_EQ(mat_pat_bmp_create(&r, b, a, 0, &bm), 0);
    }
    ~Walk()
    {
        mat_pat_bmp_free(&bm);
        // A walk that marks nothing may leave the buffer unallocated.
        if (buf)
            tov__mem_free(buf, 1, __FILE__, __LINE__);
    }
    /* Cells visited, as lattice indices from org, consecutive repeats
     * removed; checks that distances rise strictly. */
    std::vector<std::pair<long long, long long>> cells(double from) const
    {
        std::vector<std::pair<long long, long long>> out;
        // One below the start, so that the first entry, which lies exactly at the start distance,
        // passes the strict comparison too.
        double prev = from - 1;
        for (int i = 0; i < n; i++) {
            EXPECT_GT(buf[i].dist, prev) << "entry " << i;
            prev = buf[i].dist;
            // Column 0 and row 0 are margins, so the cell whose corner is org has column 1 and row
            // 1 and gets the index (0, 0).
            std::pair<long long, long long> c = {buf[i].col - 1, buf[i].row - 1};
            if (out.empty() || out.back() != c)
                out.push_back(c);
        }
        return out;
    }
};

/* The cells the closed segment passes through, in order along it. */
std::vector<std::pair<long long, long long>> seg_cells(point ps, point pe, const bmp &bm)
{
    const long long dx = bm.dx, dy = bm.dy;
    // floor_div is needed because offsets can be negative and plain division would round them
    // towards zero. One cell more on each side catches boxes that the segment just touches; the
    // exact test below decides.
    long long i0 = floor_div(std::min(ps.x, pe.x) - (long long)bm.org.x, dx) - 1;
    long long i1 = floor_div(std::max(ps.x, pe.x) - (long long)bm.org.x, dx) + 1;
    long long j0 = floor_div(std::min(ps.y, pe.y) - (long long)bm.org.y, dy) - 1;
    long long j1 = floor_div(std::max(ps.y, pe.y) - (long long)bm.org.y, dy) + 1;
    struct Hit {
        // The place where the segment enters the box, kept as an exact fraction so that no
        // rounding can change the order of two entries close together.
        Frac lo;
        bool strict;
        long long i, j;
    };
    std::vector<Hit> hits;
    for (long long i = i0; i <= i1; i++)
        for (long long j = j0; j <= j1; j++) {
            Hit h{{0, 1}, false, i, j};
            long long x0 = bm.org.x + i * dx, y0 = bm.org.y + j * dy;
            if (seg_hits_box(ps, pe, x0, x0 + dx, y0, y0 + dy, &h.lo, &h.strict))
                hits.push_back(h);
        }
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        int c = frac_cmp(a.lo, b.lo);
        // At a corner several boxes are entered at the same fraction; a hit without strict then
        // goes before one with it, which makes the expected order definite.
        return c != 0 ? c < 0 : (!a.strict && b.strict);
    });
    std::vector<std::pair<long long, long long>> out;
    for (const Hit &h : hits)
        out.push_back({h.i, h.j});
    return out;
}

TEST(PatBitmap, SegmentWalkVisitsEveryCellInOrder)
{
    log_clear();
    Env env(1, 1); /* a point reaches its own cell only */
    std::mt19937 rng(11);
    const int cases = test_case_count(3000, 300);
    for (int t = 0; t < cases; t++) {
        int a = std::uniform_int_distribution<int>(3, 3000)(rng);
        int b = t % 3 == 0 ? a : std::uniform_int_distribution<int>(3, 3000)(rng);
        Walk w(a, b, 60 * a, 60 * b);
        auto coord = [&](int span) { return std::uniform_int_distribution<int>(-span, span)(rng); };
        // Coordinates stay within 40 cells of the origin while the bitmap reaches 60, so no walk
        // runs off its edge.
        int span = std::uniform_int_distribution<int>(2, 40)(rng) * std::min(a, b);
        point ps = {coord(span), coord(span)}, pe = {coord(span), coord(span)};
        auto line_x = [&](int i) { return w.bm.org.x + (60 + i) * a; };
        auto line_y = [&](int j) { return w.bm.org.y + (60 + j) * b; };
        switch (t % 5) {
        case 1: /* both ends on lattice points: passes through corners */ {
            int k = std::uniform_int_distribution<int>(-5, 5)(rng);
            ps = {line_x(coord(20)), line_y(coord(20))};
            // Steps of three whole cells in both directions make the segment cross cell corners,
            // where two grid lines are met at once. The farthest end is 20 + 15 = 35 cells out,
            // still within the bitmap.
            pe = {ps.x + k * a * 3, ps.y + (t % 2 ? -1 : 1) * k * b * 3};
            break;
        }
        case 2: /* along a grid line */
            ps.x = pe.x = line_x(coord(20));
            break;
        case 3: /* ends on grid lines */
            ps.y = line_y(coord(20));
            pe.x = line_x(coord(20));
            break;
        default:
            break;
        }
        // Such a short segment marks nothing, as ShortSegmentMarksNothing shows, and the oracle
        // would still list its cell. k = 0 above produces one, so it is stretched to 5 units.
        if (abs(pe.x - ps.x) < 2 && abs(pe.y - ps.y) < 2)
            pe.x = ps.x + 5;
        mat_seg s = {ps, pe};
        // A start other than zero shows that distances continue from the given value, as they do
        // from edge to edge along a polygon.
        double start = std::uniform_real_distribution<double>(0, 1e6)(rng);
        ASSERT_EQ(mat_pat_trace_seg(&s, 3, nullptr, &w.bm, 0xFF, start, &w.buf, &w.n, &w.size), 0) << last_check();
        auto got = w.cells(start);
        auto want = seg_cells(ps, pe, w.bm);
        ASSERT_EQ(got, want) << "case " << t << " (" << ps.x << "," << ps.y << ")-(" << pe.x << "," << pe.y
                             << ") cell " << a << "x" << b;
        const double len = hypot((double)pe.x - ps.x, (double)pe.y - ps.y);
        // The first entry carries the start distance exactly; the last may exceed the length only
        // by rounding, allowed for in proportion to the length plus a small constant.
        EXPECT_EQ(w.buf[0].dist, start);
        EXPECT_LE(w.buf[w.n - 1].dist, start + len + 1e-6 * len + 1e-3);
        for (int i = 0; i < w.n; i++) {
            EXPECT_EQ(w.buf[i].edge, 3);
            unsigned char c = 0;
            mat_pat_get_cell(w.buf[i].id, &w.bm, &c);
            EXPECT_EQ(c, 0xFF);
        }
    }
}

TEST(PatBitmap, ShortSegmentMarksNothing)
{
    log_clear();
    Env env(1, 1);
    Walk w(1000, 1000);
    // Both coordinate differences are below 2 in each pair. The first two pairs cross the origin's
    // neighbourhood at negative coordinates, and the last has no length at all.
    const point ends[][2] = {{{-3, -3}, {-2, -2}}, {{-3, 0}, {-2, 1}}, {{100, 100}, {101, 101}}, {{0, 0}, {0, 0}}};
    for (auto &e : ends) {
        mat_seg s = {e[0], e[1]};
        ASSERT_EQ(mat_pat_trace_seg(&s, 0, nullptr, &w.bm, 0xFF, 0, &w.buf, &w.n, &w.size), 0);
    }
    EXPECT_EQ(w.n, 0);
    mat_seg s = {{-3, -3}, {-1, -3}}; /* 2 units: walked */
    ASSERT_EQ(mat_pat_trace_seg(&s, 0, nullptr, &w.bm, 0xFF, 0, &w.buf, &w.n, &w.size), 0);
    EXPECT_GT(w.n, 0);
}

/* The arc as the walk reads it, sampled: cells of the samples that are
 * clear of every grid line, up to where the rest of the arc has a chord of
 * at most 20 units and turns by at most half a turn. */
std::vector<std::pair<long long, long long>> arc_sample_cells(const mat_curve &c, const bmp &bm)
{
    // The conversion takes a pointer, so it works on a copy and the centre and ends read below are
    // those of the caller.
    mat_curve cc = c;
    double w = 0, ang = 0, sweep = 0;
    mat__trans_curve_representation(0, &cc, &w, &ang, &sweep);
    const double r = w / 2, S = fabs(sweep), sg = sweep > 0 ? 1 : -1;
    // About one sample per 2 units of arc length, between 1000 and 200000. A radius of 40000 with
    // a sweep of 6.27 gives 125400.
    const int N = (int)std::min(200000.0, std::max(1000.0, r * S / 2));
    std::vector<std::pair<long long, long long>> out;
    for (int k = 0; k <= N; k++) {
        const double th = S * k / N;
        const double x = c.pc.x + r * cos(ang + sg * th), y = c.pc.y + r * sin(ang + sg * th);
        const double ex = c.pe.x - x, ey = c.pe.y - y;
        // 400 is the square of 20, which saves the root. The half-turn condition keeps an almost
        // closed circle from ending at once, since its start already lies close to its end.
        if (S - th <= M_PI && ex * ex + ey * ey <= 400)
            break;
        const double fx = (x - bm.org.x) / bm.dx, fy = (y - bm.org.y) / bm.dy;
        // So close to a grid line rounding could put the sample in either cell, so it is left out.
        if (fabs(fx - round(fx)) * bm.dx < 1e-3 || fabs(fy - round(fy)) * bm.dy < 1e-3)
            continue;
        std::pair<long long, long long> cell = {(long long)floor(fx), (long long)floor(fy)};
        if (out.empty() || out.back() != cell)
            out.push_back(cell);
    }
    return out;
}

TEST(PatBitmap, ArcWalkVisitsEveryCellInOrder)
{
    log_clear();
    Env env(1, 1);
    std::mt19937 rng(5);
    const int cases = test_case_count(300, 40);
    for (int t = 0; t < cases; t++) {
        int a = std::uniform_int_distribution<int>(200, 3000)(rng);
        int b = std::uniform_int_distribution<int>(200, 3000)(rng);
        Walk w(a, b);
        double r = std::uniform_real_distribution<double>(30, 40000)(rng);
        double a0 = std::uniform_real_distribution<double>(-M_PI, M_PI)(rng);
        double sw = std::uniform_real_distribution<double>(0.01, 2 * M_PI - 0.01)(rng);
        point pc = {std::uniform_int_distribution<int>(-9000, 9000)(rng),
                    std::uniform_int_distribution<int>(-9000, 9000)(rng)};
        if (t % 4 == 0) /* centre on a lattice point: crossings through corners */
            pc = {w.bm.org.x + (100000 / a) * a, w.bm.org.y + (100000 / b) * b};
        bool cw = t % 2 == 1;
        double a1 = cw ? a0 - sw : a0 + sw;
        mat_curve c;
        memset(&c, 0, sizeof c);
        // Rounding puts the two ends at slightly different distances from the centre, as in real
        // contours, so the walk has to bear radii that do not agree exactly.
        c.ps = {(int)lround(pc.x + r * cos(a0)), (int)lround(pc.y + r * sin(a0))};
        c.pe = {(int)lround(pc.x + r * cos(a1)), (int)lround(pc.y + r * sin(a1))};
        c.pc = pc;
        MAT_CURVE_SET_CW(c.flags, cw);
        // A radius of 30 with a sweep of 0.01 is an arc of 0.3 units whose ends can round to the
        // same point; its sweep would then no longer be the one drawn.
        if (c.ps.x == c.pe.x && c.ps.y == c.pe.y)
            continue;
        double start = std::uniform_real_distribution<double>(0, 1e5)(rng);
        ASSERT_EQ(mat_pat_trace_arc(&c, 1, nullptr, &w.bm, 0xFF, start, &w.buf, &w.n, &w.size), 0) << last_check();
        auto got = w.cells(start);
        auto want = arc_sample_cells(c, w.bm);
        /* Every sampled cell, in order, among the visited ones; each visited
         * cell next to the one before. */
        size_t j = 0;
        // Matches the sampled cells as a subsequence: the walk may visit a cell whose corner the
        // arc cuts between two samples, so extra cells are allowed but missing or swapped ones are
        // not.
        for (size_t i = 0; i < got.size() && j < want.size(); i++)
            if (got[i] == want[j])
                j++;
        ASSERT_EQ(j, want.size()) << "case " << t << " r " << r << " sweep " << sw << " cell " << a << "x" << b;
        for (size_t i = 1; i < got.size(); i++)
            EXPECT_TRUE(llabs(got[i].first - got[i - 1].first) <= 1 && llabs(got[i].second - got[i - 1].second) <= 1)
                << "case " << t;
    }
}

TEST(PatBitmap, ArcWalkEndsWhenTheRestIsShort)
{
    log_clear();
    Env env(1, 1);
    Walk w(1000, 1000);
    /* A flat arc crossing the grid line x = org.x + 3000 with a chord of 15
     * units: only its start cell.  With a chord of 30 it reaches the next. */
    const int x = w.bm.org.x + 3000, y = w.bm.org.y + 500;
    for (int chord : {15, 30}) {
        w.n = 0;
        mat_curve c;
        memset(&c, 0, sizeof c);
        // A chord of 15 runs from x - 7 to x + 8; it is below the limit of 20 at the very start,
        // so the walk ends there. A chord of 30 runs from x - 15 to x + 15 and has to cross the
        // line first.
        c.ps = {x - chord / 2, y};
        c.pe = {x - chord / 2 + chord, y};
        // The radius is so large that the arc stays practically flat and does not leave its row;
        // the only grid line in reach is the vertical one.
        c.pc = {x - chord / 2 + chord / 2, y - 100000};
        MAT_CURVE_SET_CW(c.flags, 1);
        ASSERT_EQ(mat_pat_trace_arc(&c, 0, nullptr, &w.bm, 0xFF, 0, &w.buf, &w.n, &w.size), 0) << last_check();
        EXPECT_EQ(w.cells(0).size(), chord == 15 ? 1u : 2u) << chord;
    }
    /* An arc of almost a whole turn has a short chord but is walked round. */
    w.n = 0;
    mat_curve c;
    memset(&c, 0, sizeof c);
    c.pc = {x + 10000, y + 10000};
    c.ps = {x + 15000, y + 9995};
    c.pe = {x + 15000, y + 10005};
    MAT_CURVE_SET_CW(c.flags, 1);
    ASSERT_EQ(mat_pat_trace_arc(&c, 0, nullptr, &w.bm, 0xFF, 0, &w.buf, &w.n, &w.size), 0);
    // The circle is 10 cells wide and high and crosses about 40 grid lines, so 30 cells prove that
    // it was walked round and not cut short at its 10-unit chord.
    EXPECT_GE(w.cells(0).size(), 30u);
}

TEST(PatBitmap, PointMarksTheCellsWhoseCopyReachesIt)
{
    log_clear();
    Env env(2500, 1200);
    Walk w(1000, 1000);
    point p = {w.bm.org.x + 5 * 1000 + 10, w.bm.org.y + 7 * 1000}; /* on a cell's bottom side */
    ASSERT_EQ(mat_pat_mark_point(&p, &w.bm, 0xFF, 4, 1.5, nullptr, &w.buf, &w.n, &w.size), 0);
    std::set<std::pair<int, int>> got, want;
    for (int i = 0; i < w.n; i++)
        got.insert({w.buf[i].col - 1, w.buf[i].row - 1});
    // A copy covers 2500 by 1200 from its cell's corner. With x at 5010 from org, column 3 reaches
    // 5500 and column 2 only 4500; with y at 7000, row 6 reaches 7200 and row 5 only 6200.
    for (int i = 3; i <= 5; i++)
        for (int j = 6; j <= 7; j++)
            want.insert({i, j});
    EXPECT_EQ(got, want);
}

/* ---- flood fill ------------------------------------------------------------ */

struct Grid {
    bmp bm;
    explicit Grid(int cols, int rows)
    {
        // The bitmap adds two columns and three rows to those of the rectangle, so they are taken
        // off here to arrive at the wanted size.
        r2p r = rect_r2p(0, 0, (cols - 2) * 100, (rows - 3) * 100);
        EXPECT_EQ(mat_pat_bmp_create(&r, 100, 100, 0, &bm), 0);
    }
    ~Grid() { mat_pat_bmp_free(&bm); }
    int id(int c, int r) const { return c + r * bm.n_cols; }
    void set(int c, int r) { mat_pat_set_cell(id(c, r), &bm, 0xFF); }
    // Reads the bit directly, lowest bit first, so that the expectation does not depend on
    // mat_pat_get_cell. Cell 10 is bit 2 of byte 1.
    bool get(int c, int r) const { return (bm.bmp[id(c, r) >> 3] >> (id(c, r) & 7)) & 1; }
    /* A ring of cells around [c0, c1] x [r0, r1]. */
    void ring(int c0, int r0, int c1, int r1)
    {
        // The wall goes one cell outside the given range, corners included, so the range itself
        // stays clear.
        for (int c = c0 - 1; c <= c1 + 1; c++)
            set(c, r0 - 1), set(c, r1 + 1);
        for (int r = r0; r <= r1; r++)
            set(c0 - 1, r), set(c1 + 1, r);
    }
};

TEST(PatBitmap, FloodFillCases)
{
    log_clear();
    Env env(10, 10);
    int before = live_blocks();
    {
        Grid g(12, 11);
        ASSERT_EQ(mat_pat_flood_fill(&g.bm, 1, 0, 0xFF, 0, 1), 0);
        for (int id = 0; id <= g.bm.max_id; id++)
            EXPECT_TRUE(g.get(id % g.bm.n_cols, id / g.bm.n_cols)) << id;
        // The fill creates its own stack and has to release it, because a leftover one makes the
        // next fill refuse.
        EXPECT_FALSE(mat_pat_stack_exists());
    }
    {
        Grid g(14, 13);
        g.ring(4, 3, 8, 7);
        ASSERT_EQ(mat_pat_flood_fill(&g.bm, 1, 0, 0xFF, 0, 1), 0);
        // The wall was set before and the outside has been filled from the margin, so exactly the
        // 5 by 5 interior remains clear.
        for (int c = 0; c < g.bm.n_cols; c++)
            for (int r = 0; r < g.bm.n_row; r++)
                EXPECT_EQ(g.get(c, r), !(c >= 4 && c <= 8 && r >= 3 && r <= 7)) << c << "," << r;
    }
    {
        /* A diamond of cells touching only diagonally, and a ring with one
         * diagonal step: no 4-connected way in. */
        Grid g(16, 15);
        const int cx = 7, cy = 7;
        // Each line draws one side of the diamond; together they set the 16 cells with |c - 7| +
        // |r - 7| = 4. A fill that also stepped diagonally would slip through between them.
        for (int k = 0; k < 4; k++) {
            g.set(cx - 4 + k, cy + k);
            g.set(cx + k, cy + 4 - k);
            g.set(cx + 4 - k, cy - k);
            g.set(cx - k, cy - 4 + k);
        }
        ASSERT_EQ(mat_pat_flood_fill(&g.bm, 1, 0, 0xFF, 0, 1), 0);
        for (int c = 0; c < g.bm.n_cols; c++)
            for (int r = 0; r < g.bm.n_row; r++)
                if (abs(c - cx) + abs(r - cy) < 4) {
                    EXPECT_FALSE(g.get(c, r)) << c << "," << r;
                }
    }
    {
        /* The fill of clear cells into a set bitmap (a hole's colours). */
        Grid g(12, 11);
        memset(g.bm.bmp, 0xFF, (size_t)g.bm.bmp_length);
        ASSERT_EQ(mat_pat_flood_fill(&g.bm, 1, 0, 0, 0xFF, 1), 0);
        for (int id = 0; id <= g.bm.max_id; id++)
            EXPECT_FALSE(g.get(id % g.bm.n_cols, id / g.bm.n_cols));
    }
    {
        Grid g(12, 11);
        // Takes the one stack in advance, so that the fill finds it in use.
        ASSERT_EQ(mat_pat_stack_create(10, 0, 1), 0);
        log_clear();
        EXPECT_EQ(mat_pat_flood_fill(&g.bm, 1, 0, 0xFF, 0, 1), 25002);
        // The logged condition has NULL already expanded to ((void *)0), so the text depends on
        // how the check macro and the library define it.
        EXPECT_EQ(log_internal_count("BMP_STACK == ((void *)0)"), 1);
        EXPECT_FALSE(g.get(1, 0)) << "a refused fill changes nothing";
        // The refused fill must not release a stack it did not create; that is left to the test,
        // and the block count below confirms it.
        mat_pat_stack_free();
    }
    EXPECT_EQ(live_blocks(), before);
}

TEST(PatBitmap, NextDirection)
{
    log_clear();
    Grid g(10, 10);
    const int n = g.bm.n_cols, c = g.id(5, 5);
    struct Case {
        int prev, clockwise, n_dir, mx, my;
    } cases[] = {
        {c + n, 1, 8, 1, 1},   {c + n, 0, 8, -1, 1},  {c - 1, 1, 8, -1, 1}, {c + n - 1, 1, 8, 0, 1},
        {c + n, 1, 4, 1, 0},   {c + n + 1, 1, 4, 1, 0}, {c + 1, 1, 4, 0, -1}, {c - n - 1, 1, 4, -1, 0},
        {c - 1, 1, 4, 0, 1},   {c + n - 1, 1, 4, 0, 1}, {c + n + 1, 0, 4, 0, 1}, {c + 1, 0, 4, 0, 1},
        {c + n, 0, 4, -1, 0},  {c - n - 1, 0, 4, 0, -1}, {c + 1 - n, 0, 4, 1, 0},
    };
    for (const Case &cs : cases) {
        // 9 is no valid step, so a result that was not written shows up in the comparison.
        int mx = 9, my = 9;
        ASSERT_EQ(mat_pat_next_dir(cs.prev, c, cs.clockwise, cs.n_dir, &g.bm, &mx, &my), 0);
        EXPECT_EQ(mx, cs.mx) << cs.prev - c << " " << cs.clockwise << " " << cs.n_dir;
        EXPECT_EQ(my, cs.my) << cs.prev - c << " " << cs.clockwise << " " << cs.n_dir;
    }
    int mx, my;
    // A cell two columns away is no neighbour, so no direction can be found for it. The logged
    // condition can never hold and marks an unconditional refusal.
    EXPECT_EQ(mat_pat_next_dir(c + 2, c, 1, 8, &g.bm, &mx, &my), 25002);
    EXPECT_EQ(log_internal_count("cur_dir != cur_dir"), 1);
    // Only 4 and 8 are accepted as the number of directions.
    EXPECT_EQ(mat_pat_next_dir(c + 1, c, 1, 6, &g.bm, &mx, &my), 25002);
}

/* ---- island bitmap against the oracle ------------------------------------- */

struct Island {
    const char *name;
    std::vector<Ring> rings; /* outline first */
    int a, b, pat_w, pat_h;
    point origin;
};

Ring star(std::mt19937 &rng, int cx, int cy, int r0, int r1, int n)
{
    std::vector<double> ang;
    for (int i = 0; i < n; i++)
        ang.push_back(std::uniform_real_distribution<double>(0, 2 * M_PI)(rng));
    // Sorted angles make the ring go round its centre once; in random order the edges would cross
    // one another.
    std::sort(ang.begin(), ang.end());
    Ring r;
    for (double a : ang) {
        double rad = std::uniform_real_distribution<double>(r0, r1)(rng);
        point p = {(int)lround(cx + rad * cos(a)), (int)lround(cy + rad * sin(a))};
        // Two neighbouring points can round to the same place, and an edge without length is
        // refused when the perimeter is taken.
        if (r.empty() || p.x != r.back().x || p.y != r.back().y)
            r.push_back(p);
    }
    return r;
}

std::vector<Island> islands()
{
    std::vector<Island> out;
    out.push_back({"square", {rect_ring(0, 0, 10000, 10000)}, 1000, 1000, 500, 500, {0, 0}});
    // A channel 300 wide, from x = 9850 to 10150, leads to a chamber of 3000 by 3000. The channel
    // is narrower than a cell, so the cells it crosses are marked by its walls and the outer fill
    // cannot enter the chamber; it has to be dealt with as a pocket.
    out.push_back({"keyhole",
                   {{{0, 0},
                     {0, 20000},
                     {9850, 20000},
                     {9850, 12000},
                     {8500, 12000},
                     {8500, 9000},
                     {11500, 9000},
                     {11500, 12000},
                     {10150, 12000},
                     {10150, 20000},
                     {20000, 20000},
                     {20000, 0}}},
                   1000,
                   1000,
                   500,
                   500,
                   {0, 0}});
    // The pattern is two and a half cells wide, so an edge also marks cells to its left and below.
    // The 100-unit hole is much smaller than a cell.
    out.push_back({"holes",
                   {rect_ring(0, 0, 30000, 30000), rect_ring(5000, 5000, 9000, 7000),
                    rect_ring(15100, 15100, 15200, 15200), {{20000, 3000}, {26000, 4000}, {22000, 9000}}},
                   1000,
                   1000,
                   2500,
                   2500,
                   {300, -700}});
    // A fixed seed gives the same islands on each call, so two tests that use this list work on
    // equal input.
    std::mt19937 rng(3);
    for (int k = 0; k < 8; k++) {
        int a = std::uniform_int_distribution<int>(300, 1500)(rng);
        int b = std::uniform_int_distribution<int>(300, 1500)(rng);
        int pw = std::uniform_int_distribution<int>(10, 2 * a)(rng);
        int ph = std::uniform_int_distribution<int>(10, 2 * b)(rng);
        std::vector<Ring> rings = {star(rng, 0, 0, 3000, 30000, 40)};
        if (k % 2)
            rings.push_back(star(rng, 0, 0, 500, 2500, 12));
        out.push_back({"star", rings, a, b, pw, ph, {std::uniform_int_distribution<int>(-5000, 5000)(rng), 0}});
    }
    return out;
}

mat_cont_struc *island_of(const Island &is)
{
    std::vector<Ring> holes(is.rings.begin() + 1, is.rings.end());
    return island_cont(is.rings[0], holes);
}

TEST(PatBitmap, IslandBitmapMatchesTheExactOracle)
{
    log_clear();
    const int before = live_blocks();
    for (const Island &is : islands()) {
        SCOPED_TRACE(is.name);
        Env env(is.pat_w, is.pat_h);
        Built bt;
        // The contour is handed over without a release here; the block count at the end of the
        // test shows that Built has taken care of it.
        ASSERT_EQ(bt.run(island_of(is), is.origin, is.a, is.b), 0);
        std::vector<char> marked;
        std::vector<Ring> rings;
        // The oracle gets the outline and the holes in opposite orientations, matching the way the
        // contour is built.
        for (size_t i = 0; i < is.rings.size(); i++)
            rings.push_back(oriented(is.rings[i], i == 0));
        std::vector<char> want = expected_cells(bt.bm, rings, is.pat_w, is.pat_h, &marked);
        int wrong = 0;
        for (int id = 0; id <= bt.bm.max_id; id++)
            if (bt.cell(id) != (want[(size_t)id] != 0) && wrong++ < 5)
                ADD_FAILURE() << "cell " << id % bt.bm.n_cols << "," << id / bt.bm.n_cols << " set " << bt.cell(id)
                              << " marked " << (int)marked[(size_t)id] << " cell " << is.a << "x" << is.b << " pattern "
                              << is.pat_w << "x" << is.pat_h;
        EXPECT_EQ(wrong, 0);
        /* The trace buffer holds each marked cell once per polygon and edge
         * that reaches it, sorted by corner. */
        std::set<int> traced;
        for (int i = 0; i < bt.n; i++) {
            traced.insert(bt.buf[i].id);
            if (i > 0) {
                const trace_buff &p = bt.buf[i - 1], &q = bt.buf[i];
                // The order is strict, so two entries with the same corner, polygon and edge fail
                // as well: it proves the sorting and the absence of duplicates at once.
                EXPECT_TRUE(p.y < q.y || (p.y == q.y && p.x < q.x) ||
                            (p.y == q.y && p.x == q.x && (p.npoly < q.npoly || (p.npoly == q.npoly && p.edge < q.edge))));
            }
        }
        if (is.rings.size() == 1) {
            std::set<int> want_traced;
            for (int id = 0; id <= bt.bm.max_id; id++)
                if (marked[(size_t)id])
                    want_traced.insert(id);
            // With a single ring the traced cells have to be exactly the marked ones, neither
            // fewer nor more.
            EXPECT_EQ(traced, want_traced);
        }
    }
    EXPECT_EQ(live_blocks(), before);
}

TEST(PatBitmap, SquareMarksItsRingAndKeepsTheInsideClear)
{
    log_clear();
    Env env(500, 500);
    Built bt;
    ASSERT_EQ(bt.run(island_cont(rect_ring(0, 0, 10000, 10000), {}), {0, 0}, 1000, 1000), 0);
    /* Corners at -2 + 1000 k: the outline at 0 and 10000 passes through
     * the lattice columns -1 and 10 (indices from the corner -2 ... ). */
    std::set<std::pair<int, int>> ring, got;
    // Index 0 is the cell from -2 to 998, which holds the line at 0, and index 10 the one from
    // 9998 to 10998. The copy of the cell before index 0 ends at -502 and does not reach the
    // outline, so the ring has 40 cells.
    for (int i = 0; i <= 10; i++) {
        ring.insert({i, 0}), ring.insert({i, 10}), ring.insert({0, i}), ring.insert({10, i});
    }
    for (int i = 0; i < bt.n; i++)
        got.insert({(bt.buf[i].x + 2) / 1000, (bt.buf[i].y + 2) / 1000});
    EXPECT_EQ(got, ring);
    for (int i = 1; i <= 9; i++)
        for (int j = 1; j <= 9; j++) {
            point p = {i * 1000 - 2, j * 1000 - 2};
            int id = 0;
            ASSERT_EQ(mat_pat_pt2id(&id, &bt.bm, &p), 0);
            EXPECT_FALSE(bt.cell(id)) << i << "," << j;
        }
}

TEST(PatBitmap, HoleDistancesAndTheOneCellHole)
{
    log_clear();
    Env env(2500, 2500);
    Built bt;
    std::vector<Ring> holes = {rect_ring(5000, 5000, 9000, 7000), rect_ring(15100, 15100, 15200, 15200)};
    ASSERT_EQ(bt.run(island_cont(rect_ring(0, 0, 30000, 30000), holes), {0, 0}, 1000, 1000), 0);
    // Starting values beyond any real distance, so that the first entry of each polygon replaces
    // them.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1, -1, -1};
    std::set<std::pair<int, int>> small;
    for (int i = 0; i < bt.n; i++) {
        int k = bt.buf[i].npoly;
        lo[k] = std::min(lo[k], bt.buf[i].dist);
        hi[k] = std::max(hi[k], bt.buf[i].dist);
        if (k == 2)
            small.insert({bt.buf[i].x, bt.buf[i].y});
    }
    EXPECT_EQ(lo[0], 0.0);
    // Distances run on from one polygon to the next: the first entry of a hole carries the largest
    // distance of the polygon before it.
    EXPECT_EQ(lo[1], hi[0]);
    EXPECT_EQ(lo[2], hi[1]);
    /* The small hole lies in the cell with corner (14998, 14998); copies of
     * the cells up to two to the left and below reach it. */
    std::set<std::pair<int, int>> want;
    // The copy is 2500 wide: from 12998 it reaches 15498 and touches the hole at 15100, from 11998
    // it ends at 14498 and does not. That leaves three columns and, by the same sum, three rows.
    for (int i = 0; i <= 2; i++)
        for (int j = 0; j <= 2; j++)
            want.insert({14998 - i * 1000, 14998 - j * 1000});
    EXPECT_EQ(small, want);
    for (auto &c : want) {
        point p = {c.first, c.second};
        int id = 0;
        ASSERT_EQ(mat_pat_pt2id(&id, &bt.bm, &p), 0);
        EXPECT_TRUE(bt.cell(id));
    }
}

TEST(PatBitmap, CellSetSearchEqualsTheLiteralSearch)
{
    log_clear();
    std::vector<Island> all = islands();
    /* Islands with arcs: circles as two half arcs. */
    std::mt19937 rng(9);
    for (const Island &is : all) {
        SCOPED_TRACE(is.name);
        Env env(is.pat_w, is.pat_h);
        Built fast, lit;
        ASSERT_EQ(fast.run(island_of(is), is.origin, is.a, is.b), 0);
        mat_pat_bmp_set_reference_mode(1);
        int st = lit.run(island_of(is), is.origin, is.a, is.b);
        // The mode is global, so it is switched back before the status is asserted; a failing
        // assertion returns at once and would leave it on for the tests that follow.
        mat_pat_bmp_set_reference_mode(0);
        ASSERT_EQ(st, 0);
        ASSERT_EQ(fast.bm.bmp_length, lit.bm.bmp_length);
        EXPECT_EQ(memcmp(fast.bm.bmp, lit.bm.bmp, (size_t)fast.bm.bmp_length), 0);
        ASSERT_EQ(fast.n, lit.n);
        for (int i = 0; i < fast.n; i++) {
            EXPECT_EQ(fast.buf[i].id, lit.buf[i].id);
            // Compared without tolerance: both searches have to keep the very same entry of a
            // group of repeats, not just an equivalent one.
            EXPECT_EQ(fast.buf[i].dist, lit.buf[i].dist);
            EXPECT_EQ(fast.buf[i].edge, lit.buf[i].edge);
        }
    }
    /* Round holes of two half arcs in a square. */
    for (int k = 0; k < 6; k++) {
        std::vector<FxEdge> outline;
        for (point p : oriented(rect_ring(0, 0, 40000, 40000), true)) {
            FxEdge e;
            e.p = p;
            outline.push_back(e);
        }
        std::vector<mat_cont_struc *> polys = {fx_poly(outline, true)};
        std::vector<std::pair<point, int>> circles;
        // From 2 to 52 holes. Their centres stay 2000 from the outline and their radii at most
        // 1500, so none touches the outline, but they may overlap one another.
        for (int h = 0; h < 2 + 10 * k; h++) {
            int r = std::uniform_int_distribution<int>(50, 1500)(rng);
            point c = {std::uniform_int_distribution<int>(2000, 38000)(rng),
                       std::uniform_int_distribution<int>(2000, 38000)(rng)};
            circles.push_back({c, r});
            std::vector<FxEdge> e(2);
            // Two counter-clockwise halves: from the top over the left side to the bottom, then
            // over the right side back to the top.
            e[0].p = {c.x, c.y + r}, e[0].is_arc = true, e[0].c = c, e[0].cw = false;
            e[1].p = {c.x, c.y - r}, e[1].is_arc = true, e[1].c = c, e[1].cw = false;
            polys.push_back(fx_poly(e, false));
        }
        int a = std::uniform_int_distribution<int>(300, 1200)(rng);
        const int pat_w = std::uniform_int_distribution<int>(10, 2 * a)(rng), pat_h = a / 2;
        Env env(pat_w, pat_h);
        Built fast, lit;
        mat_cont_struc *c1 = fx_cont(polys);
        mat_cont_struc *c2 = nullptr;
        // A run takes over its contour, so the second one needs a copy of its own.
        mat__cont_dup_fn(c1, &c2, __FILE__, __LINE__);
        ASSERT_EQ(fast.run(c1, {0, 0}, a, a), 0);
        mat_pat_bmp_set_reference_mode(1);
        int st = lit.run(c2, {0, 0}, a, a);
        mat_pat_bmp_set_reference_mode(0);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(memcmp(fast.bm.bmp, lit.bm.bmp, (size_t)fast.bm.bmp_length), 0);
        ASSERT_EQ(fast.n, lit.n);
        for (int i = 0; i < fast.n; i++)
            EXPECT_EQ(fast.buf[i].id, lit.buf[i].id);
        /* Soundness: a clear cell's copy box reaches no hole deeper than
         * the 20 units an arc's unwalked end may leave. */
        for (int id = 0; id <= fast.bm.max_id; id++) {
            if (fast.cell(id))
                continue;
            mat_rect r;
            ASSERT_EQ(mat_pat_id2rect(&fast.bm, &r, id), 0);
            for (auto &[c, rad] : circles) {
                // Clamping the centre to the copy box gives the nearest point of the box. If the
                // centre lies inside the box the distance is 0, which fails for any of these
                // radii, as the smallest is 50.
                const double nx = std::clamp((double)c.x, (double)r.pll.x, (double)r.pll.x + pat_w);
                const double ny = std::clamp((double)c.y, (double)r.pll.y, (double)r.pll.y + pat_h);
                // The bound leaves one more unit than those 20, for rounding.
                EXPECT_GE(hypot(nx - c.x, ny - c.y), rad - 21.0) << "cell " << id;
            }
        }
    }
}

/* ---- display ----------------------------------------------------------- */

struct Shown {
    int mode, w, h;
};
// The callback has no parameter for its own data, so the record and the answer are kept outside
// it; each run has to reset both.
std::vector<Shown> shown;
int answer = 0;
int recording(shape *s, int mode)
{
    EXPECT_EQ(s->type, MAT_SHAPE_RECT);
    shown.push_back({mode, s->s.rect.w, s->s.rect.h});
    // The first 49 calls let the work go on, so a non-zero answer arrives when the bitmap, the
    // trace and possibly the stack already exist and have to be released.
    return shown.size() >= 50 ? answer : 0;
}

TEST(PatBitmap, DisplayCallsAndTheirAnswer)
{
    log_clear();
    shown.clear();
    answer = 0;
    {
        Env env(500, 400, recording);
        Built bt;
        ASSERT_EQ(bt.run(island_cont(rect_ring(0, 0, 10000, 10000), {}), {0, 0}, 1000, 1000), 0);
    }
    std::map<int, std::set<std::pair<int, int>>> sizes;
    for (const Shown &s : shown)
        sizes[s.mode].insert({s.w, s.h});
    std::set<std::pair<int, int>> m1 = {{900, 900}, {500, 400}, {500, 500}, {1000, 1000}};
    EXPECT_EQ(sizes[1], m1);
    EXPECT_EQ(sizes[3], (std::set<std::pair<int, int>>{{500, 500}}));
    // count is used because reading sizes[2] would insert an empty entry.
    EXPECT_EQ(sizes.count(2), 0u) << "the square has no pockets";
    const int before = live_blocks();
    // Emptied so that the threshold of 50 calls counts from the start of this run.
    shown.clear();
    answer = 7;
    {
        Env env(500, 400, recording);
        Built bt;
        // The callback's answer comes back unchanged as the status, and the checks below show that
        // the abandoned run leaves neither a buffer, nor a bitmap, nor a stack.
        EXPECT_EQ(bt.run(island_cont(rect_ring(0, 0, 10000, 10000), {}), {0, 0}, 1000, 1000), 7);
        EXPECT_EQ(bt.buf, nullptr);
        EXPECT_EQ(bt.bm.bmp, nullptr);
        EXPECT_FALSE(mat_pat_stack_exists());
    }
    EXPECT_EQ(live_blocks(), before);
    answer = 0;
}

TEST(PatBitmap, PerimeterAndDedupe)
{
    log_clear();
    mat_cont_struc *p = fx_poly_pts({{0, 0}, {0, 3000}, {4000, 3000}, {4000, 0}}, true);
    double perim = 0;
    ASSERT_EQ(mat_pat_perimeter(p, &perim), 0);
    // 3000 + 4000 + 3000 + 4000, with the edge back to the first point included.
    EXPECT_DOUBLE_EQ(perim, 14000.0);
    tov__mem_free(p, 0, __FILE__, __LINE__);
    // The first two points coincide, so the first edge has no length and the whole call is
    // refused.
    mat_cont_struc *z = fx_poly_pts({{0, 0}, {0, 0}, {0, 3000}, {4000, 0}}, true);
    EXPECT_EQ(mat_pat_perimeter(z, &perim), 25001);
    EXPECT_EQ(log_internal_count("d>0&&d<0x7fffffff"), 1);
    tov__mem_free(z, 0, __FILE__, __LINE__);

    /* Repeats within the window go, later ones stay; equal distances keep
     * their order. */
    trace_buff e[6];
    memset(e, 0, sizeof e);
    const int ids[6] = {5, 6, 5, 7, 8, 5};
    const double dist[6] = {1, 2, 3, 2, 0.5, 9};
    for (int i = 0; i < 6; i++)
        e[i].id = ids[i], e[i].dist = dist[i], e[i].x = i;
    int n = 6;
    ASSERT_EQ(mat_pat_trace_dedupe(e, &n, 2), 0);
    ASSERT_EQ(n, 5);
    // Sorted by distance the ids are 8, 5, 6, 7, 5, 5. The second 5 lies at 3, within 2 of the
    // first at 1, and goes; the last at 9 is too far away and stays. The entries 1 and 3, both at
    // distance 2, keep their order.
    const int want_x[5] = {4, 0, 1, 3, 5};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(e[i].x, want_x[i]) << i;
    int m = 5;
    // Makes two neighbouring entries identical in all their fields, so that one of the five has to
    // go.
    e[2] = e[1];
    ASSERT_EQ(mat_pat_trace_unique(e, &m), 0);
    EXPECT_EQ(m, 4);
    m = -1;
    // A negative count is refused before any entry is read.
    EXPECT_EQ(mat_pat_trace_unique(e, &m), 25002);
}

} // namespace
