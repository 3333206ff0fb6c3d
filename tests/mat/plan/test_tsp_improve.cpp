/* Drill-path ordering: improvement passes, crossing removal, fixed ends,
 * the max-norm metric and the tour quality against an independent
 * heuristic. */
#include <gtest/gtest.h>

#include "mat/mat_test_log.h"
#include "mat/plan/mat_tsp_int.h"
#include "mat/plan/tsp_test_util.h"
#include "tov/tov_mem.h"

using namespace tsp_test;

namespace {

#ifdef __SANITIZE_ADDRESS__
// Set in AddressSanitizer builds, where several tests below run fewer passes or leave out the
// larger sets to limit the running time.
const bool sanitized = true;
#else
const bool sanitized = false;
#endif

/* Holes sorted along the curve, index members holding the curve tour. */
struct curve_set {
    // Filled in by mat_tsp_solve and freed by the destructor, so a curve_set must not be copied.
    tsp_points *pts = nullptr;
    int n = 0;
    curve_set(const std::vector<point> &xy, unsigned char euclid = 1)
    {
        space s = equal_space(euclid);
        constr c = free_ends(2540);
        rout r;
        n = (int)xy.size();
        // EXPECT is used because the fatal ASSERT macros cannot return from a constructor. The
        // route itself can be freed at once: the index members keep its order.
        EXPECT_EQ(mat_tsp_solve(&s, xy.data(), n, &c, 0, &r, &pts), 0);
        mat_tsp_rout_free(&r);
    }
    ~curve_set() { tov__mem_free(pts, 1, __FILE__, __LINE__); }
    /* The tour of the index members. */
    std::vector<int> tour() const
    {
        // Inverts the index members: the hole with index k goes to place k. They must be a
        // permutation of 0..n-1, or places would stay 0 or be written twice.
        std::vector<int> t((size_t)n);
        for (int i = 0; i < n; i++)
            t[(size_t)pts[i].index] = i;
        return t;
    }
};

// Length of the closed tour; the modulo adds the leg from the last hole back to the first.
// Differences are taken in long double so that they cannot overflow int and the sum is finer than
// the 1e-12 slack used below.
double euclid_length(const tsp_points *pts, const int *order, int n)
{
    long double sum = 0;
    for (int i = 0; i < n; i++) {
        point a = pts[order[i]].p, b = pts[order[(i + 1) % n]].p;
        long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
        sum += sqrtl(dx * dx + dy * dy);
    }
    return (double)sum;
}

double max_norm_length(const std::vector<tsp_points> &pts, const int *order, int n)
{
    long double sum = 0;
    for (int i = 0; i < n; i++) {
        point a = pts[(size_t)order[i]].p, b = pts[(size_t)order[(i + 1) % n]].p;
        // A leg costs the larger of its two extents: 3 across and 4 up count as 4, where the
        // Euclidean length is 5.
        sum += std::max(fabsl((long double)b.x - a.x), fabsl((long double)b.y - a.y));
    }
    return (double)sum;
}

bool is_perm(const rout &r, int n) { return is_permutation(r, n); }

TEST(TspImprove, PassesKeepAPermutationAndNeverLengthen)
{
    for (int n : {5, 60, 700, 3000}) {
        SCOPED_TRACE(n);
        curve_set cs(n == 700 ? board(n, 3) : uniform(n, (unsigned)n));
        std::vector<int> t = cs.tour();
        double prev = euclid_length(cs.pts, t.data(), n);
        // The toggle is a global that outlives a test, so it is reset here. It flips before each
        // pass, which makes pass 0 run with 1.
        mat_tsp_reverse_toggle = 0;
        int passes = sanitized ? 6 : 16;
        for (int i = 0; i < passes; i++) {
            mat_tsp_reverse_toggle = !mat_tsp_reverse_toggle;
            rout r;
            // The pass is given no route. It takes the current tour from the index members, which
            // is why they are checked below against the route it returns.
            ASSERT_EQ(mat_tsp_improve_pass(i, cs.pts, n, 1, &r), 0);
            ASSERT_TRUE(is_perm(r, n));
            for (int k = 0; k < n; k++)
                ASSERT_EQ(cs.pts[r.rout[k]].index, k);
            double now = euclid_length(cs.pts, r.rout, n);
            // The small relative slack allows for rounding when the same legs are summed in
            // another order.
            EXPECT_LE(now, prev * (1 + 1e-12));
            EXPECT_NEAR(r.length_act, closed_inches(std::vector<tsp_points>(cs.pts, cs.pts + n), r.rout, n),
                        1e-12 * r.length_act);
            prev = now;
            mat_tsp_rout_free(&r);
        }
        /* Mode 0 keeps the two end holes at the ends. */
        for (int i = 0; i < 3; i++) {
            mat_tsp_reverse_toggle = (unsigned char)(i % 2);
            // Taken before the pass, because the pass may renumber the index members. With the
            // toggle on, the order is compared turned round.
            std::vector<int> base = cs.tour();
            if (mat_tsp_reverse_toggle)
                std::reverse(base.begin(), base.end());
            rout r;
            ASSERT_EQ(mat_tsp_improve_pass(14, cs.pts, n, 0, &r), 0);
            ASSERT_TRUE(is_perm(r, n));
            // Compared as sets, since the route may come back in either direction.
            std::set<int> ends = {r.rout[0], r.rout[n - 1]}, want = {base.front(), base.back()};
            EXPECT_EQ(ends, want);
            EXPECT_LE(euclid_length(cs.pts, r.rout, n), euclid_length(cs.pts, base.data(), n) * (1 + 1e-12));
            mat_tsp_rout_free(&r);
        }
        /* The window pass never moves the first and last entries. */
        std::vector<int> shuffled = cs.tour();
        // A shuffled tour is long, so the window pass has plenty to shorten while the two end
        // entries must stay put.
        std::mt19937 rng(5);
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        // in only borrows the vector's storage, while out is allocated by the pass and has to be
        // freed.
        rout in = {n, -1.0, -1.0, shuffled.data()}, out;
        ASSERT_EQ(mat_tsp_swap_pass(&in, cs.pts, &out), 0);
        ASSERT_TRUE(is_perm(out, n));
        EXPECT_EQ(out.rout[0], shuffled.front());
        EXPECT_EQ(out.rout[n - 1], shuffled.back());
        EXPECT_LE(euclid_length(cs.pts, out.rout, n), euclid_length(cs.pts, shuffled.data(), n) * (1 + 1e-12));
        mat_tsp_rout_free(&out);
    }
}

TEST(TspImprove, FinalPassesCutAfterTheLongestLeg)
{
    /* Holes on a line with growing gaps: every order along it is left as
     * it is, and its closing leg (the whole span) is the longest. */
    const int n = 1300;
    // Neighbours i and i + 1 are 1001 + 2i apart, so the gaps grow from 1001 to 3597, while the
    // closing leg spans 2986401.
    std::vector<point> xy;
    for (int i = 0; i < n; i++)
        xy.push_back({i * 1000 + i * i, 0});
    curve_set cs(xy);
    std::vector<int> along(n);
    for (int i = 0; i < n; i++)
        along[(size_t)i] = i;
    // The solver has sorted the holes along the curve, so a place in pts no longer tells the place
    // on the line. Sorting by x recovers it.
    std::sort(along.begin(), along.end(), [&](int a, int b) { return cs.pts[a].p.x < cs.pts[b].p.x; });
    for (int start : {0, 1, 700, n - 1}) {
        // A rotation hides the long leg inside the route: start 700 gives 700..1299 followed by
        // 0..699. Cutting after that leg has to restore the order from 0.
        std::vector<int> order(along.begin() + start, along.end());
        order.insert(order.end(), along.begin(), along.begin() + start);
        rout in = {n, -1.0, -1.0, order.data()}, out;
        ASSERT_EQ(mat_tsp_final_passes(&in, cs.pts, n, 0, &out), 0);
        ASSERT_TRUE(is_perm(out, n));
        for (int k = 0; k < n; k++)
            ASSERT_EQ(out.rout[k], along[(size_t)k]) << start;
        mat_tsp_rout_free(&out);
    }
    /* On any tour the result's closing leg is a longest leg. */
    curve_set random_set(uniform(900, 8));
    std::vector<int> t = random_set.tour();
    rout in = {900, -1.0, -1.0, t.data()}, out;
    ASSERT_EQ(mat_tsp_final_passes(&in, random_set.pts, 900, 0, &out), 0);
    ASSERT_TRUE(is_perm(out, 900));
    // Uses the distance function of the code under test for the closing leg and the others alike,
    // so no tolerance is needed.
    double closing = mat_tsp_dist(random_set.pts[out.rout[899]].p, random_set.pts[out.rout[0]].p);
    for (int k = 0; k + 1 < 900; k++)
        ASSERT_GE(closing, mat_tsp_dist(random_set.pts[out.rout[k]].p, random_set.pts[out.rout[k + 1]].p));
    mat_tsp_rout_free(&out);
}

/* ---- crossing removal ---- */

int orient(point a, point b, point c)
{
    // Sign of the cross product: 1 if c lies left of a to b, -1 if right, 0 if on the line. The
    // factors are widened first, since 2000000 times 3000000 is already far beyond 32 bits.
    long long v = ((long long)b.x - a.x) * ((long long)c.y - a.y) - ((long long)b.y - a.y) * ((long long)c.x - a.x);
    return (v > 0) - (v < 0);
}

bool on_segment(point a, point b, point p)
{
    // Tests the bounding box alone, which is enough only for a point already known to be on the
    // line. meet() asks after an orientation of 0.
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

/* Proper crossing (touching included when `touch`), exact. */
bool meet(point a, point b, point c, point d, bool touch)
{
    int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    // A proper crossing needs each leg's ends strictly on opposite sides of the other. An end
    // lying on the other leg gives 0 and falls through to the touch test.
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    if (!touch)
        return false;
    return (o1 == 0 && on_segment(a, b, c)) || (o2 == 0 && on_segment(a, b, d)) ||
           (o3 == 0 && on_segment(c, d, a)) || (o4 == 0 && on_segment(c, d, b));
}

/* Pairs of legs of the path (closing leg left out, neighbours too) that
 * meet although exchanging them gains 1 unit or more. */
int gainful_crossings(const tsp_points *pts, const rout &r, bool touch)
{
    int bad = 0;
    for (int a = 0; a + 1 < r.num; a++) {
        point P = pts[r.rout[a]].p, Q = pts[r.rout[a + 1]].p;
        // Starting at a + 2 leaves out the next leg, which shares a hole with this one and would
        // always touch it.
        for (int s = a + 2; s + 1 < r.num; s++) {
            point R = pts[r.rout[s]].p, S = pts[r.rout[s + 1]].p;
            if (!meet(P, Q, R, S, touch))
                continue;
            // Replacing P-Q and R-S by P-R and Q-S keeps one path, with the stretch from Q to R
            // turned round. Crossings that gain less than a unit are not counted.
            double g = mat_tsp_dist(P, Q) + mat_tsp_dist(R, S) - mat_tsp_dist(P, R) - mat_tsp_dist(Q, S);
            bad += g >= 1.0;
        }
    }
    return bad;
}

TEST(TspUncross, NoGainfulCrossingRemains)
{
    std::mt19937 rng(9);
    for (int n : {300, 1500, 3000}) {
        // The crossing count compares pairs of legs, about 4.5 million for 3000 holes, which is
        // slow in a sanitized build.
        if (sanitized && n > 1500)
            continue;
        SCOPED_TRACE(n);
        curve_set cs(uniform(n, (unsigned)n + 1));
        std::vector<int> t = cs.tour();
        if (n == 300) {
            // Starting at the second entry keeps t[0] in front, as the check after the pass
            // expects.
            std::shuffle(t.begin() + 1, t.end(), rng);
        } else {
            // A few swaps, 75 for 1500 holes, spoil the curve tour in places. They too leave entry
            // 0 alone.
            for (int k = 0; k < n / 20; k++)
                std::swap(t[1 + rng() % (unsigned)(n - 1)], t[1 + rng() % (unsigned)(n - 1)]);
        }
        rout r;
        mat_tsp_rout_init(&r);
        r.num = n;
        // Allocated with the library's allocator, because the pass works on this route in place
        // and mat_tsp_rout_free releases it.
        r.rout = (int *)tov__mem_malloc(n * (int)sizeof(int), 1, __FILE__, __LINE__);
        memcpy(r.rout, t.data(), (size_t)n * sizeof(int));
        int before = gainful_crossings(cs.pts, r, false);
        ASSERT_EQ(mat_tsp_uncross_pass(n, cs.pts, &r), 0);
        ASSERT_TRUE(is_perm(r, n));
        EXPECT_EQ(r.rout[0], t[0]); /* the first hole stays first */
        // Shows that there was something to remove, so the zero below is not reached trivially.
        EXPECT_GT(before, 0);
        EXPECT_EQ(gainful_crossings(cs.pts, r, false), 0);
        EXPECT_LE(mat_tsp_uncross_sweeps_done, 1000);
        // A route without crossings takes one sweep, as the ring below shows, so one that needed
        // changes takes at least a second.
        EXPECT_GE(mat_tsp_uncross_sweeps_done, 2);
        mat_tsp_rout_free(&r);
    }
}

TEST(TspUncross, TouchingLegsAndCleanRoutes)
{
    /* The leg 2-3 ends on the leg 0-1: a T-junction counts as meeting. */
    std::vector<tsp_points> pts = from_xy(
        {{0, 0}, {2000000, 0}, {2000000, 3000000}, {1000000, 0}, {1000000, -3000000}});
    for (int i = 0; i < 5; i++)
        pts[(size_t)i].index = i;
    rout r;
    mat_tsp_rout_init(&r);
    ASSERT_EQ(mat_tsp_rout_from_order(pts.data(), 5, &r), 0);
    // Both exchanges pay. In millions of units, 0-1 with 2-3 gains 2 + 3.16 - 3.61 - 1 = 0.56, and
    // 0-1 with 3-4 gains 2 + 3 - 1 - 3.16 = 0.84.
    EXPECT_EQ(gainful_crossings(pts.data(), r, true), 2); /* 2-3 and 3-4 both end on 0-1 */
    double before = euclid_length(pts.data(), r.rout, 5);
    // The pass is called directly here, without a solve that is given a space, so the test chooses
    // the metric itself.
    mat_tsp_metric_euclid = 1;
    ASSERT_EQ(mat_tsp_uncross_pass(5, pts.data(), &r), 0);
    EXPECT_TRUE(is_perm(r, 5));
    EXPECT_EQ(gainful_crossings(pts.data(), r, true), 0);
    EXPECT_LT(euclid_length(pts.data(), r.rout, 5), before);
    mat_tsp_rout_free(&r);

    /* Holes round a circle, in order: nothing crosses, one sweep. */
    std::vector<point> ring;
    for (int i = 0; i < 400; i++)
        ring.push_back({(int)lround(1e8 * cos(i * 2 * M_PI / 400)), (int)lround(1e8 * sin(i * 2 * M_PI / 400))});
    std::vector<tsp_points> rp = from_xy(ring);
    ASSERT_EQ(mat_tsp_rout_from_order(rp.data(), 400, &r), 0);
    ASSERT_EQ(mat_tsp_uncross_pass(400, rp.data(), &r), 0);
    EXPECT_EQ(mat_tsp_uncross_sweeps_done, 1);
    for (int k = 0; k < 400; k++)
        ASSERT_EQ(r.rout[k], k);
    mat_tsp_rout_free(&r);
}

/* ---- fixed ends ---- */

constr fixed_ends(point start, point end, int tol)
{
    constr c = free_ends(tol);
    c.start_pnt = start;
    c.end_pnt = end;
    return c;
}

/* The hole nearest q by the rounded distance; -1 when that is not unique. */
int nearest_unique(const std::vector<tsp_points> &pts, point q)
{
    // -1 stands for no distance yet. A second hole at the best distance lands in second, so a tie
    // shows as equality at the end. Distances are rounded first: 6.6 and 7.4 are both 7 and count
    // as a tie.
    long long best = -1, second = -1;
    int at = -1;
    for (size_t i = 0; i < pts.size(); i++) {
        // Holes with such a set value do not appear in the route, so they cannot be its ends
        // either.
        if (pts[i].set >= 4000000)
            continue;
        double dx = (double)pts[i].p.x - q.x, dy = (double)pts[i].p.y - q.y;
        long long d = (long long)(sqrt(dx * dx + dy * dy) + 0.5);
        if (best < 0 || d < best) {
            second = best;
            best = d;
            at = (int)i;
        } else if (second < 0 || d < second) {
            second = d;
        }
    }
    // Without a usable hole both values are still -1, so that case returns -1 as well.
    return second == best ? -1 : at;
}

int run_like_host(const std::vector<tsp_points> &pts, const constr &c, rout *r, unsigned char euclid = 1)
{
    space s = equal_space(euclid);
    // The route that comes back numbers the holes by their place in pts, so callers can compare it
    // directly with nearest_unique().
    return mat__tsp(&s, pts.data(), (int)pts.size(), &c, -1, 0, r);
}

TEST(TspFixedEnds, PathRunsFromTheHoleNearestTheStartToTheHoleNearestTheEnd)
{
    std::mt19937 rng(31);
    int checked = 0;
    for (int trial = 0; trial < 12; trial++) {
        int n = trial % 3 == 0 ? 40 : trial % 3 == 1 ? 300 : 1200;
        if (sanitized && n > 600)
            continue;
        /* Holes far apart: no coincident ones, whose cluster would be
         * drilled in id order at the nearest hole's place. */
        std::vector<tsp_points> pts = from_xy(uniform(n, (unsigned)trial));
        point start = {(int)(rng() % 400000000) - 200000000, (int)(rng() % 400000000) - 200000000};
        point end = {(int)(rng() % 400000000) - 200000000, (int)(rng() % 400000000) - 200000000};
        int first = nearest_unique(pts, start), last = nearest_unique(pts, end);
        // With a tie, or one hole nearest to both points, there is no single pair of ends to
        // expect.
        if (first < 0 || last < 0 || first == last)
            continue;
        rout r;
        ASSERT_EQ(run_like_host(pts, fixed_ends(start, end, 2540), &r), 0);
        ASSERT_TRUE(is_perm(r, n));
        EXPECT_EQ(r.rout[0], first) << trial;
        EXPECT_EQ(r.rout[n - 1], last) << trial;
        tov__mem_free(r.rout, 1, __FILE__, __LINE__);
        checked++;
    }
    // Trials may be skipped, so this makes sure enough of the twelve were really checked.
    // Sanitized builds also drop the four with 1200 holes.
    EXPECT_GE(checked, sanitized ? 3 : 8);
}

TEST(TspFixedEnds, OneHoleNearestBothEndsAndHolesAtTheSamePlace)
{
    /* The path between: entry and exit the same hole gives a path that
     * ends at the hole's predecessor on the tour. */
    const int n = 9;
    // mat_tsp_path_between takes the addresses of the array pointer and of the count, so both are
    // plain variables here instead of a vector.
    tsp_points *pts = (tsp_points *)tov__mem_malloc(n * (int)sizeof(tsp_points), 1, __FILE__, __LINE__);
    std::vector<int> order = {4, 2, 7, 0, 8, 1, 6, 3, 5};
    for (int i = 0; i < n; i++) {
        memset(&pts[i], 0, sizeof pts[i]);
        // The checks name holes by id, which does not depend on where a hole stands in the array.
        pts[i].id = i;
        pts[i].p = {i * 1000000, (i % 3) * 700000};
    }
    for (int k = 0; k < n; k++)
        pts[order[(size_t)k]].index = k;
    rout r = {n, -1.0, -1.0, order.data()}, path;
    int num = n;
    // Reading the tour on from 0 gives 0 8 1 6 3 5 4 2 7, so the path ends at 7.
    ASSERT_EQ(mat_tsp_path_between(&r, &pts, &num, 0, 0, &path), 0);
    ASSERT_EQ(path.num, n);
    EXPECT_EQ(pts[path.rout[0]].id, 0);
    EXPECT_EQ(pts[path.rout[n - 1]].id, 7); /* 0's predecessor */
    mat_tsp_rout_free(&path);

    /* A second hole at the exit's place, at the far end of the exit's
     * piece: the piece is entered there and read back to the exit. */
    std::vector<int> tour = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 7; i++)
        pts[i].index = i;
    // An offset of (4, 3) puts hole 6 just 5 units from the exit, hole 3.
    pts[6].p = {pts[3].p.x + 4, pts[3].p.y + 3};
    rout t = {7, -1.0, -1.0, tour.data()};
    // Set again because the earlier call received its address, and this tour has 7 holes.
    num = 7;
    ASSERT_EQ(mat_tsp_path_between(&t, &pts, &num, 0, 3, &path), 0);
    std::vector<int> ids;
    for (int k = 0; k < path.num; k++)
        ids.push_back(pts[path.rout[k]].id);
    // The exit's piece is 3 4 5 6. Entered at 6 and read backwards, it follows 0 1 2 and ends at
    // 3.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 6, 5, 4, 3}));
    mat_tsp_rout_free(&path);
    tov__mem_free(pts, 1, __FILE__, __LINE__);

    /* Through the entry point: start and end at one hole; and two holes
     * 5 units apart (tol 2 keeps them apart) at the start point. */
    std::vector<tsp_points> holes = from_xy(uniform(300, 44));
    holes.push_back(tsp_points{0, 0, 0, {123456, 654321}, 0});
    holes.push_back(tsp_points{0, 0, 0, {123459, 654325}, 0});
    rout res;
    ASSERT_EQ(run_like_host(holes, fixed_ends({123456, 654321}, {123456, 654321}, 2), &res), 0);
    ASSERT_TRUE(is_perm(res, 302));
    // Hole 300 lies exactly on the start point and hole 301 is 5 units away, so 300 has to come
    // first.
    EXPECT_EQ(res.rout[0], 300);
    tov__mem_free(res.rout, 1, __FILE__, __LINE__);
}

TEST(TspFixedEnds, MarkedHolesLeaveThePath)
{
    std::vector<tsp_points> pts = from_xy(uniform(800, 71));
    std::mt19937 rng(2);
    std::set<int> marked;
    for (int i = 0; i < 800; i++) {
        if (rng() % 10 == 0) {
            // Marks about one hole in ten, with values from 4000000 to 4000004.
            pts[(size_t)i].set = 4000000 + (int)(rng() % 5);
            marked.insert(i);
        }
    }
    point start = {-190000000, -190000000}, end = {190000000, 190000000};
    rout r;
    ASSERT_EQ(run_like_host(pts, fixed_ends(start, end, 2540), &r), 0);
    ASSERT_EQ(r.num, 800 - (int)marked.size());
    std::set<int> seen;
    for (int k = 0; k < r.num; k++) {
        EXPECT_EQ(marked.count(r.rout[k]), 0u);
        seen.insert(r.rout[k]);
    }
    // Together with the count above, this shows that no unmarked hole is missing or visited twice.
    EXPECT_EQ((int)seen.size(), r.num);
    EXPECT_EQ(r.rout[0], nearest_unique(pts, start));
    EXPECT_EQ(r.rout[r.num - 1], nearest_unique(pts, end));
    tov__mem_free(r.rout, 1, __FILE__, __LINE__);
}

TEST(TspMetric, MaxNormTourIsNeverLonger)
{
    for (int n : {50, 900, 2000}) {
        if (sanitized && n > 900)
            continue;
        std::vector<tsp_points> pts = from_xy(n == 900 ? clustered(n, 4) : uniform(n, 4));
        rout r;
        ASSERT_EQ(run_like_host(pts, free_ends(2540), &r, 0), 0);
        ASSERT_TRUE(is_perm(r, n));
        // The order in which the holes were given serves as the bound, measured in the same max
        // norm.
        std::vector<int> given(n);
        for (int i = 0; i < n; i++)
            given[(size_t)i] = i;
        EXPECT_LE(max_norm_length(pts, r.rout, n), max_norm_length(pts, given.data(), n));
        tov__mem_free(r.rout, 1, __FILE__, __LINE__);
    }
}

TEST(TspImprove, IdleRoundsAreSkippedWithoutChangingTheResult)
{
    /* Rounds after three idle ones at the last schedule entry are replaced
     * by the turn a round would make: the same routes as running them. */
    for (int n : {7, 120, 900, 1200}) {
        if (sanitized && n > 900)
            continue;
        std::vector<point> xy = n == 900 ? board(n, 6) : uniform(n, (unsigned)n * 3);
        std::vector<tsp_points> pts = from_xy(xy);
        std::vector<int> results[2];
        double lengths[2];
        for (int literal = 0; literal < 2; literal++) {
            // 0 lets idle rounds be skipped and 1 runs them in full. The flag is global, so it
            // goes back to 0 after the pair of runs.
            mat_tsp_literal_passes = (unsigned char)literal;
            rout r;
            space s = equal_space();
            constr c = free_ends(2540);
            ASSERT_EQ(mat__tsp(&s, pts.data(), n, &c, sanitized ? 22 : 30, 0, &r), 0);
            results[literal].assign(r.rout, r.rout + r.num);
            lengths[literal] = r.length_act;
            tov__mem_free(r.rout, 1, __FILE__, __LINE__);
        }
        mat_tsp_literal_passes = 0;
        EXPECT_EQ(results[0], results[1]) << n;
        // Exact equality is intended: equal routes are expected to report the very same length.
        EXPECT_EQ(lengths[0], lengths[1]) << n;
    }
}

} // namespace
