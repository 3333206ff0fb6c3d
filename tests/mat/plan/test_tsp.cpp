/* Drill-path ordering: the result contract, statuses and small inputs, and
 * the point sets as the host sees them. */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "mat/mat_test_log.h"
#include "mat/plan/mat_tsp.h"
#include "mat/plan/mat_tsp_int.h"
#include "mat/plan/tsp_test_util.h"
#include "tov/tov_mem.h"

using namespace tsp_test;

namespace {

/* Runs mat__tsp and keeps the result's array in a vector. */
struct run_result {
    // Return value of mat__tsp, kept beside the result because a refused call can still hand back
    // an order.
    int status;
    int num;
    double length;
    // Own copy of the route. It stays empty when the record came back without an array.
    std::vector<int> order;
};

// Calls mat__tsp on a zeroed record, copies the result out and releases the array, so a test never
// has to own it. The defaults of -1 for n_iter and ratio are passed on unchanged. A test that must
// see the raw record, such as its state after a refusal, calls mat__tsp directly instead.
run_result run(const std::vector<tsp_points> &pts, const constr &c, int n_iter = -1,
               const space &s = equal_space(), double ratio = -1)
{
    rout r;
    memset(&r, 0, sizeof r);
    run_result out;
    out.status = mat__tsp(&s, pts.data(), (int)pts.size(), &c, n_iter, ratio, &r);
    out.num = r.num;
    out.length = r.length_act;
    // The pointer decides, not the status: a call that fails late leaves an array that must also
    // be released, while an early refusal leaves the null from the memset.
    if (r.rout != nullptr) {
        out.order.assign(r.rout, r.rout + r.num);
        tov__mem_free(r.rout, 1, __FILE__, __LINE__);
    }
    return out;
}

// Wraps the copied order in a temporary rout for is_permutation. The cast is needed because the
// record holds a plain int pointer; the array stays owned by the run_result. A nonzero status
// gives false before the order is looked at.
bool permutation(const run_result &r, int n)
{
    rout v;
    v.num = r.num;
    v.rout = const_cast<int *>(r.order.data());
    return r.status == 0 && is_permutation(v, n);
}

/* Positions of the given holes in the result, read cyclically from the
 * first of them; empty unless they are contiguous on the closed tour. */
std::vector<int> contiguous_run(const std::vector<int> &order, const std::set<int> &holes)
{
    int n = (int)order.size();
    int start = -1;
    // A start is a wanted hole whose cyclic predecessor is not wanted. With order {4, 1, 2, 3} and
    // holes {3, 4}, position 0 fails because its predecessor is 3, and position 3 is taken, giving
    // {3, 4}. Adding n before the modulo keeps the index of the first predecessor from going
    // negative.
    for (int i = 0; i < n && start < 0; i++) {
        if (holes.count(order[(size_t)i]) && !holes.count(order[(size_t)((i + n - 1) % n)]))
            start = i;
    }
    // There is no start when none of the holes is in the order, but also when the order holds
    // nothing else, so callers need at least one hole outside the set.
    if (start < 0)
        return {};
    std::vector<int> seq;
    for (int k = 0; k < n && holes.count(order[(size_t)((start + k) % n)]); k++)
        seq.push_back(order[(size_t)((start + k) % n)]);
    // The walk stops at the first foreign hole. If the rest of the set lies elsewhere on the tour,
    // the sequence is too short and counts as not contiguous.
    if (seq.size() != holes.size())
        return {};
    return seq;
}

TEST(TspContract, EveryHoleOnceLengthRecomputedNeverLonger)
{
    log_clear();
    struct layout {
        const char *name;
        std::vector<point> (*make)(int, unsigned);
    };
    const layout layouts[] = {{"uniform", [](int n, unsigned s) { return uniform(n, s); }},
                              {"board", board},
                              {"clustered", clustered}};
    const int sizes[] = {4, 5, 7, 31, 200, 2000, 20000};
    for (const layout &l : layouts) {
        for (int n : sizes) {
            SCOPED_TRACE(std::string(l.name) + " n=" + std::to_string(n));
            std::vector<tsp_points> pts = from_xy(l.make(n, (unsigned)n * 7 + 1));
            /* Host codes of every kind: groups, negative codes (free holes)
             * and marked codes shared by several holes. */
            std::mt19937 rng((unsigned)n);
            for (auto &p : pts) {
                // Out of 50 draws one gives a code from -3 to -1, one gives 4000000 to 4000003,
                // one gives 1 to 5, and the other 47 leave the hole at 0. The small layouts may
                // therefore carry no special code at all.
                unsigned k = rng() % 50;
                p.set = k == 0 ? -1 - (int)(rng() % 3) : k == 1 ? 4000000 + (int)(rng() % 4)
                                                       : k == 2 ? 1 + (int)(rng() % 5) : 0;
            }
            run_result r = run(pts, free_ends(2540), n <= 2000 ? 3 : 1);
            ASSERT_TRUE(permutation(r, n));
            double again = closed_inches(pts, r.order.data(), n);
            // The reported length is compared with a sum made afresh from the returned order. The
            // slack is relative, since adding the same legs in another way may round differently.
            EXPECT_NEAR(r.length, again, 1e-12 * again);
            EXPECT_LE(r.length, closed_inches_identity(pts) * (1 + 1e-12));
        }
    }
}

TEST(TspContract, UnequalSpeedsReportTheCallersLength)
{
    std::vector<tsp_points> pts = from_xy(uniform(3000, 11));
    space s = equal_space();
    s.v_max_x = 3000;
    s.v_max_y = 1000;
    run_result r = run(pts, free_ends(2540), 2, s);
    ASSERT_TRUE(permutation(r, 3000));
    // closed_inches is not given the speeds, so agreement here means that the reported length is
    // the plain one and not one weighted by the axis speeds.
    double again = closed_inches(pts, r.order.data(), 3000);
    EXPECT_NEAR(r.length, again, 1e-12 * again);
    /* The slow y axis: the optimised order must still win over a random
     * order by far. */
    EXPECT_LT(r.length, 0.5 * closed_inches_identity(pts));
}

// One to three holes succeed with free_ends(0), an argument that is refused for ten loose holes in
// ToleranceAndSpeedRefusals. The order must be the identity and the length that of the closed tour
// in inches; the 5000000 unit leg, for example, is about 0.492.
TEST(TspStatus, SmallInputsKeepTheirOrder)
{
    std::vector<tsp_points> pts = from_xy({{0, 0}, {5000000, 0}, {0, 7000000}});
    for (int n = 1; n <= 3; n++) {
        std::vector<tsp_points> some(pts.begin(), pts.begin() + n);
        run_result r = run(some, free_ends(0));
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.num, n);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(r.order[(size_t)i], i);
        EXPECT_NEAR(r.length, closed_inches_identity(some), 1e-15);
    }
    /* One hole: one leg of length 0.5 units. */
    std::vector<tsp_points> one(pts.begin(), pts.begin() + 1);
    EXPECT_DOUBLE_EQ(run(one, free_ends(0)).length, 0.5 / 10160000.0);
}

TEST(TspStatus, BadArgumentsAreRefused)
{
    std::vector<tsp_points> pts = from_xy(uniform(10, 3));
    space s = equal_space();
    constr c = free_ends(2540);
    rout r;
    memset(&r, 0, sizeof r);
    // One row per refusal: a single argument is spoilt and the rest stay valid, so the logged
    // condition can be tied to it. The check text must match the logged condition exactly. Counts
    // of -1 and 0 are caught by different conditions.
    struct bad {
        const space *s;
        const tsp_points *p;
        int n;
        const constr *c;
        rout *r;
        const char *check;
    } cases[] = {
        {nullptr, pts.data(), 10, &c, &r, "((unsigned int)(space_in) > 1000)"},
        {&s, nullptr, 10, &c, &r, "((unsigned int)(points_in) > 1000)"},
        {&s, pts.data(), -1, &c, &r, "num_in >= 0"},
        {&s, pts.data(), 10, nullptr, &r, "((unsigned int)(constr) > 1000)"},
        {&s, pts.data(), 10, &c, nullptr, "((unsigned int)(solution_p) > 1000)"},
        {&s, pts.data(), 0, &c, &r, "n>0"},
    };
    for (const bad &b : cases) {
        SCOPED_TRACE(b.check);
        log_clear();
        EXPECT_EQ(mat__tsp(b.s, b.p, b.n, b.c, 1, 0, b.r), MAT_TSP_ERR);
        EXPECT_EQ(log_internal_count(b.check), 1);
    }
    // The record is shared by the rows that pass one, so a null here shows that none of those
    // refusals left an array behind.
    EXPECT_EQ(r.rout, nullptr);
}

TEST(TspStatus, ToleranceAndSpeedRefusals)
{
    std::vector<tsp_points> pts = from_xy(uniform(10, 5));
    log_clear();
    // This refusal comes after the order has been written, unlike the speed refusals below, so run
    // still finds an array to copy and release.
    run_result r = run(pts, free_ends(0));
    EXPECT_EQ(r.status, MAT_TSP_ERR);
    EXPECT_EQ(log_internal_count("r > 0.000001"), 1);
    /* The given order stays in the record, for the host to release. */
    ASSERT_EQ(r.num, 10);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(r.order[(size_t)i], i);

    space s = equal_space();
    s.v_max_y = 0;
    log_clear();
    EXPECT_EQ(run(pts, free_ends(2540), 1, s).status, MAT_TSP_ERR);
    EXPECT_EQ(log_internal_count("space->v_max_x > 0 && space->v_max_y > 0"), 1);

    /* A zero or negative speed is refused for every count, the small ones
     * that need no curve included, before the record is written. */
    for (int n : {1, 2, 3, 4, 10}) {
        for (int axis = 0; axis < 2; axis++) {
            for (int speed : {0, -7}) {
                SCOPED_TRACE(std::to_string(n) + " holes, axis " + std::to_string(axis) + ", speed " +
                             std::to_string(speed));
                space bad = equal_space();
                (axis == 0 ? bad.v_max_x : bad.v_max_y) = speed;
                const std::vector<tsp_points> some(pts.begin(), pts.begin() + n);
                rout rec;
                memset(&rec, 0, sizeof rec);
                // A count that no valid call could produce. Finding it unchanged afterwards shows
                // that the refusal came before any write to the record.
                rec.num = -5;
                const constr c = free_ends(2540);
                log_clear();
                EXPECT_EQ(mat__tsp(&bad, some.data(), n, &c, 1, 0, &rec), MAT_TSP_ERR);
                // Together with the next check this means the speed message is the sole log entry,
                // with no follow-up error from a later stage.
                EXPECT_EQ(log_records().size(), 1u);
                EXPECT_EQ(log_internal_count("space->v_max_x > 0 && space->v_max_y > 0"), 1);
                EXPECT_EQ(rec.num, -5);
                EXPECT_EQ(rec.rout, nullptr);
            }
        }
    }
}

// With the 40 holes sharing one code, the call accepts free_ends(0) and returns the given order,
// whereas ten holes without a shared code are refused with the same argument.
TEST(TspStatus, OneGroupNeedsNoCurve)
{
    std::vector<tsp_points> pts = from_xy(uniform(40, 9));
    for (auto &p : pts)
        p.set = 17;
    run_result r = run(pts, free_ends(0));
    ASSERT_EQ(r.status, 0);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(r.order[(size_t)i], i);
}

TEST(TspStatus, LargeStallRatioIsNoFailure)
{
    /* The stall ratio is a relative gain, not a length: a value above the
     * route's length in inches is a valid call. */
    std::vector<tsp_points> pts = from_xy(uniform(300, 21, 4000000));
    run_result r = run(pts, free_ends(2540), 5, equal_space(), 1e9);
    EXPECT_TRUE(permutation(r, 300));
}

/* ---- point sets ---- */

TEST(TspSets, RowIsDrilledAsAUnitInAscendingX)
{
    std::vector<point> xy = uniform(40, 77, 200000000);
    std::set<int> row;
    // Indices rise while x falls: hole 40 lies at 309144000 and hole 49 at 300000000. Drilling the
    // row in index order would therefore fail the ascending check below.
    for (int k = 0; k < 10; k++) {
        row.insert((int)xy.size());
        xy.push_back({300000000 + (9 - k) * 1016000, 250000000});
    }
    std::vector<tsp_points> pts = from_xy(xy);
    run_result r = run(pts, free_ends(2540));
    ASSERT_TRUE(permutation(r, (int)xy.size()));
    std::vector<int> seq = contiguous_run(r.order, row);
    ASSERT_EQ(seq.size(), 10u);
    for (size_t k = 1; k < seq.size(); k++)
        EXPECT_LT(pts[(size_t)seq[k - 1]].p.x, pts[(size_t)seq[k]].p.x);
}

TEST(TspSets, CoincidentHolesAndGroupsStayTogether)
{
    std::vector<point> xy = uniform(60, 5, 100000000);
    xy.push_back({1234567, 7654321});
    xy.push_back({1234570, 7654321}); /* 3 units away, tol 10 */
    std::vector<tsp_points> pts = from_xy(xy);
    std::set<int> group;
    // Members are scattered through the input, so they can end up adjacent only because of their
    // shared code.
    for (int i : {3, 17, 29, 44, 58}) {
        pts[(size_t)i].set = 5;
        group.insert(i);
    }
    run_result r = run(pts, free_ends(10));
    ASSERT_TRUE(permutation(r, (int)pts.size()));
    // Either order of the close pair is accepted, while the coded group below must also come out
    // in ascending index order.
    EXPECT_EQ(contiguous_run(r.order, {60, 61}).size(), 2u);
    std::vector<int> seq = contiguous_run(r.order, group);
    ASSERT_EQ(seq.size(), 5u);
    EXPECT_TRUE(std::is_sorted(seq.begin(), seq.end()));
}

/* The detection itself, on a numbered array. */
std::vector<tsp_points> numbered(const std::vector<point> &xy)
{
    // Stores the starting position in id and index, so a hole can still be identified if the array
    // is reordered.
    std::vector<tsp_points> pts = from_xy(xy);
    for (size_t i = 0; i < pts.size(); i++)
        pts[i].id = pts[i].index = (int)i;
    return pts;
}

// Looks a hole up by id rather than by position. An unknown id gives -99, which fails the range
// checks in the tests.
int code_of(const std::vector<tsp_points> &pts, int id)
{
    for (const auto &p : pts)
        if (p.id == id)
            return p.set;
    return -99;
}

// Holes 0 to 4 lie at 0 to 4P with pitch P, and holes 5 to 9 at 6P to 14P with pitch 2P. Hole 4
// fits both pitches, so the expectations fix which run gets it.
TEST(TspSets, PitchChangeSplitsTheRowAndThreeHolesMakeNoRun)
{
    const int P = 1016000;
    std::vector<point> xy;
    for (int k = 0; k < 5; k++)
        xy.push_back({k * P, 0});
    for (int k = 1; k <= 5; k++)
        xy.push_back({4 * P + 2 * k * P, 0});
    std::vector<tsp_points> pts = numbered(xy);
    int clusters = 0;
    ASSERT_EQ(mat_tsp_find_sets((int)pts.size(), pts.data(), 0, 2540, &clusters), 0);
    int first = code_of(pts, 0), later = code_of(pts, 9);
    EXPECT_GE(first, 3000000);
    EXPECT_LT(first, 4000000);
    EXPECT_GE(later, 3000000);
    EXPECT_NE(first, later);
    for (int id = 0; id < 4; id++)
        EXPECT_EQ(code_of(pts, id), first);
    for (int id = 4; id < 10; id++)
        EXPECT_EQ(code_of(pts, id), later) << id; /* the change point goes to the later run */

    // The same pitch along y, searched with direction 1: three evenly spaced holes must keep code
    // 0.
    std::vector<tsp_points> three = numbered({{0, 0}, {0, P}, {0, 2 * P}});
    ASSERT_EQ(mat_tsp_find_sets(3, three.data(), 1, 2540, &clusters), 0);
    for (const auto &p : three)
        EXPECT_EQ(p.set, 0);
}

TEST(TspSets, ClusterCodesCarryOnAcrossCalls)
{
    /* Two pairs of coincident holes, one found along y, the other only
     * along x (its two holes straddle an x band edge). */
    std::vector<tsp_points> pts = numbered({{0, 0}, {3, 0}, {50799, 9000000}, {50801, 9000000}});
    // The counter is zeroed once and handed to both calls. The second call continues from it,
    // which keeps the codes of the two pairs apart; resetting it in between would defeat the test.
    int clusters = 0;
    ASSERT_EQ(mat_tsp_find_sets(4, pts.data(), 1, 10, &clusters), 0);
    ASSERT_EQ(mat_tsp_find_sets(4, pts.data(), 0, 10, &clusters), 0);
    EXPECT_EQ(clusters, 2);
    EXPECT_EQ(code_of(pts, 0), code_of(pts, 1));
    EXPECT_EQ(code_of(pts, 2), code_of(pts, 3));
    EXPECT_NE(code_of(pts, 0), code_of(pts, 2));
    EXPECT_GE(code_of(pts, 2), 1000000);
}

TEST(TspSets, SortsMatchTheirOrderings)
{
    /* The keyed sort against a plain stable sort by the ordering, on
     * arrays with many equal bands, codes and run indices. */
    std::mt19937 rng(4);
    for (int trial = 0; trial < 30; trial++) {
        int n = 100 + (int)(rng() % 3000);
        std::vector<tsp_points> pts((size_t)n);
        for (int i = 0; i < n; i++) {
            tsp_points &p = pts[(size_t)i];
            // Ids repeat and may be negative: for n = 100 they run from -25 to 74. Repeated ids
            // leave real ties, where stability decides the result.
            p.id = (int)(rng() % (unsigned)n) - n / 4;
            p.index = (int)(rng() % 50) - 5;
            static const int codes[] = {0, 0, 0, -3, 7, 1000001, 2000005, 3000000, 4000000, 2147483647};
            p.set = codes[rng() % 10];
            p.p = {(int)(rng() % 2000000) - 1000000, (int)(rng() % 2000000) - 1000000};
            // In every third trial x sits at the extremes, where the difference of two values does
            // not fit an int, so an ordering built on subtraction would go wrong.
            if (trial % 3 == 0)
                p.p.x = (int)(rng() % 2) ? 2147483647 : -2147483647;
            // The largest value is 39 << 25 = 1308622848, which fits in 32 bits. Few base values
            // and varying shifts give both equal codes and codes spread over the high and low
            // bits.
            p.code = (unsigned)(rng() % 40) << (rng() % 26);
        }
        for (int ordering = 0; ordering < 4; ordering++) {
            std::vector<tsp_points> a = pts, b = pts;
            ASSERT_EQ(mat_tsp_sort_points(a.data(), n, ordering), 0);
            std::stable_sort(b.begin(), b.end(), [ordering](const tsp_points &u, const tsp_points &v) {
                switch (ordering) {
                case 0: return mat_tsp_cmp_set(&u, &v) < 0;
                case 1: return mat_tsp_cmp_columns(&u, &v) < 0;
                case 2: return mat_tsp_cmp_rows(&u, &v) < 0;
                default: return u.code != v.code ? u.code < v.code : u.id < v.id;
                }
            });
            // Whole records are compared, not just the sort keys, so elements that tie must also
            // keep their input order.
            ASSERT_EQ(memcmp(a.data(), b.data(), (size_t)n * sizeof(tsp_points)), 0) << ordering;
        }
    }
}

TEST(TspSets, ExpansionRefusesAnInconsistentRoute)
{
    /* A route naming one set twice cannot be expanded: the size check
     * catches it instead of writing past the array. */
    std::vector<tsp_points> all = numbered({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
    // Set 9 has four members, and the route names its representative twice. The first visit fills
    // 4 of 7 places; the second would need 4 + 4 = 8 and must be refused. With room for eight
    // holes the size check would not trigger.
    for (int i = 0; i < 4; i++)
        all[(size_t)i].set = 9;
    tsp_points rep = all[0];
    rep.id = 0;
    int twice[] = {0, 0};
    rout r = {2, -1.0, -1.0, twice};
    rout out;
    log_clear();
    EXPECT_EQ(mat_tsp_expand_sets(MAT_TSP_CLASS_GROUPS, &r, &rep, 1, all.data(), 7, &out), MAT_TSP_ERR);
    EXPECT_EQ(log_internal_count("c_v + n_p_in_set <= size"), 1);
}

} // namespace
