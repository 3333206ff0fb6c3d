/* Drill-path ordering: the interval chain against a model that keeps the
 * tour as plain vectors of positions with explicit reversals. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "mat/mat_test_log.h"
#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_mem.h"

namespace {

/* The model: directed cycles of positions and the unordered pairs of
 * neighbouring positions that lie between two intervals. */
struct model {
    // Positions run from 0 to n - 1 and stay spread over the cycles without repeats, so where()
    // can stop at the first match.
    int n = 0;
    std::vector<std::vector<int>> cycles;
    // A link changes this set by hand, since the vectors alone do not show where one interval
    // stops and the next starts.
    std::set<std::pair<int, int>> bounds;

    // Puts the smaller position first, so (7, 3) and (3, 7) are one key and turning a stretch
    // round leaves its boundaries valid.
    static std::pair<int, int> pair_of(int a, int b) { return {std::min(a, b), std::max(a, b)}; }
    void init(int num)
    {
        n = num;
        cycles.assign(1, {});
        for (int i = 0; i < n; i++)
            cycles[0].push_back(i);
        // A fresh chain is one interval, so its one boundary is where the last position closes to
        // the first: (0, 7) for n = 8.
        bounds = {pair_of(0, n - 1)};
    }
    // Gives the cycle number and the place within it by linear search. A position outside 0..n-1
    // yields -1 for both, which succ() and pred() would use as an index unchecked, so callers must
    // pass valid positions.
    void where(int pos, int *c, int *i) const
    {
        for (size_t k = 0; k < cycles.size(); k++)
            for (size_t j = 0; j < cycles[k].size(); j++)
                if (cycles[k][j] == pos) {
                    *c = (int)k;
                    *i = (int)j;
                    return;
                }
        *c = *i = -1;
    }
    int succ(int pos) const
    {
        int c, i;
        where(pos, &c, &i);
        const auto &cy = cycles[(size_t)c];
        return cy[(size_t)(i + 1) % cy.size()];
    }
    int pred(int pos) const
    {
        int c, i;
        where(pos, &c, &i);
        const auto &cy = cycles[(size_t)c];
        // Adding the size less one instead of subtracting one keeps the unsigned index from
        // wrapping: place 0 in a cycle of 5 gives 4.
        return cy[(size_t)(i + cy.size() - 1) % cy.size()];
    }
    bool boundary(int a, int b) const { return bounds.count(pair_of(a, b)) > 0; }
    bool same_cycle(int a, int b) const
    {
        int ca, cb, i;
        where(a, &ca, &i);
        where(b, &cb, &i);
        return ca == cb;
    }
    /* The cycle of pos, rotated to begin at pos. */
    std::vector<int> from(int pos) const
    {
        int c, i;
        where(pos, &c, &i);
        // Works on a copy, so rotating it leaves the stored cycle as it was.
        std::vector<int> cy = cycles[(size_t)c];
        std::rotate(cy.begin(), cy.begin() + i, cy.end());
        return cy;
    }
    void drop_cycle_of(int pos)
    {
        int c, i;
        where(pos, &c, &i);
        // Erasing shifts the cycles behind it, so a cycle number found earlier is stale now.
        // link() therefore names cycles by a position and looks them up again.
        cycles.erase(cycles.begin() + c);
    }
    // Replaces the joints te-ts and es-ee by two new ones. ts must follow te and ee must follow es
    // in their cycles. With close set, the result is a reversal within one cycle or the joining of
    // two; without it, one cycle falls into two.
    void link(int es, int ee, int ts, int te, bool close)
    {
        // Both old pairs stop being neighbours here. Each branch then adds the two pairs it
        // creates.
        bounds.erase(pair_of(te, ts));
        bounds.erase(pair_of(es, ee));
        if (close && same_cycle(ts, es)) {
            // For the cycle 0 1 2 3 4 5 with ts = 0, es = 2, ee = 3, te = 5, the front part is
            // turned to give 2 1 0 3 4 5, with the new joints 0-3 and 5-2.
            std::vector<int> cy = from(ts); /* ts .. es ee .. te */
            auto split = std::find(cy.begin(), cy.end(), es) + 1;
            std::reverse(cy.begin(), split);
            drop_cycle_of(ts);
            cycles.push_back(cy);
            bounds.insert(pair_of(ts, ee));
            bounds.insert(pair_of(te, es));
        } else if (close) {
            // Both copies are taken before the cycles are dropped. With the path 0 1 2 and the
            // other cycle 3 4 5, where es = 5 and ee = 3, the result is 5 4 3 0 1 2, joined at 3-0
            // and closed at 2-5.
            std::vector<int> path = from(ts), other = from(ee); /* ee .. es */
            std::reverse(other.begin(), other.end());         /* es .. ee */
            drop_cycle_of(ts);
            drop_cycle_of(ee);
            other.insert(other.end(), path.begin(), path.end());
            cycles.push_back(other);
            bounds.insert(pair_of(ee, ts));
            bounds.insert(pair_of(te, es));
        } else {
            // The same cycle 0 1 2 3 4 5 cut after es = 2 becomes 2 1 0 and 3 4 5, each closed on
            // itself by the pairs 0-2 and 5-3.
            std::vector<int> cy = from(ts);
            auto split = std::find(cy.begin(), cy.end(), es) + 1;
            std::vector<int> first(cy.begin(), split), rest(split, cy.end());
            std::reverse(first.begin(), first.end());
            drop_cycle_of(ts);
            cycles.push_back(first);
            cycles.push_back(rest);
            bounds.insert(pair_of(ts, es));
            bounds.insert(pair_of(te, ee));
        }
    }
    /* What chain_to_rout(pos) reads: from the first position of pos's
     * interval round its cycle. */
    std::vector<int> read(int pos) const
    {
        std::vector<int> cy = from(pos);
        int start = pos;
        // Steps back until a boundary lies behind start. The count limits the walk to one turn, so
        // it ends even in a cycle that holds no boundary.
        for (size_t k = 0; k < cy.size() && !boundary(pred(start), start); k++)
            start = pred(start);
        return from(start);
    }
};

// Chain and model receive the same operations side by side. The model speaks of positions and the
// chain's routes of point numbers, so results are compared through base.
struct fixture {
    std::vector<tsp_points> pts;
    std::vector<int> base; /* position -> point number */
    chain c;
    model m;
    // Lends base's storage to a rout without copying. The rout must not be freed, it goes stale
    // when base is resized, and mat_tsp_chain_apply rewrites base through it.
    rout base_rout() { return rout{(int)base.size(), -1.0, -1.0, base.data()}; }
};

void expect_reads(fixture &f, int pos)
{
    rout out;
    rout b = f.base_rout();
    ASSERT_EQ(mat_tsp_chain_to_rout(&out, &f.c, pos, &b), 0);
    std::vector<int> want = f.m.read(pos);
    ASSERT_EQ(out.num, (int)want.size());
    for (int k = 0; k < out.num; k++)
        ASSERT_EQ(out.rout[k], f.base[(size_t)want[(size_t)k]]) << "at " << k;
    mat_tsp_rout_free(&out);
}

/* Positions a trial may break before: not the first of an interval, not
 * the head or its successor, not the tail. */
std::vector<int> breakable(const fixture &f, int head, int tail)
{
    std::vector<int> out;
    for (int q = 0; q < f.m.n; q++) {
        // Breaking before a q whose predecessor is the head would make the link turn a single
        // position, which changes nothing. At an existing boundary there is nothing left to split.
        if (q == head || q == tail || f.m.boundary(f.m.pred(q), q) || f.m.pred(q) == head)
            continue;
        out.push_back(q);
    }
    return out;
}

TEST(TspChain, RandomOperationsMatchTheModel)
{
    // The fixed seed repeats the same trials on each run, so a failure can be reproduced.
    std::mt19937 rng(12);
    fixture f;
    // Zeroed once before the first init. Later rounds call init again on the used chain, also with
    // another n, and one free at the end releases it.
    memset(&f.c, 0, sizeof f.c);
    long ops = 0;
    int applied = 0, joined = 0;
    while (ops < 100000) {
        int n = 8 + (int)(rng() % 33);
        f.pts.assign((size_t)n, tsp_points{});
        f.base.resize((size_t)n);
        for (int i = 0; i < n; i++)
            f.base[(size_t)i] = i;
        std::shuffle(f.base.begin(), f.base.end(), rng);
        // index is the inverse of base: the point at position i carries index i. The checks after
        // apply require this to hold again.
        for (int i = 0; i < n; i++)
            f.pts[(size_t)f.base[(size_t)i]].index = i;
        for (int round = 0; round < 20 && ops < 100000; round++) {
            rout b = f.base_rout();
            ASSERT_EQ(mat_tsp_chain_init(&f.c, &b), 0);
            f.m.init(n);
            int t1 = (int)(rng() % (unsigned)n), ok, t2;
            ASSERT_EQ(mat_tsp_chain_split(&f.c, t1, 0, &ok, &t2), 0);
            ops++;
            // The one refused cut is after n - 1, because that position closes to 0 across a
            // boundary that is there from the start.
            ASSERT_EQ(ok, t1 != n - 1);
            if (!ok)
                continue;
            ASSERT_EQ(t2, f.m.succ(t1));
            f.m.bounds.insert(model::pair_of(t1, t2));
            // From here the tour is seen as a path from head to t1. The tail t1 stays fixed, and
            // each step below moves the head.
            int head = t2, alt_t3 = -1, alt_t4 = -1;
            bool alt = false;
            if (rng() % 3 == 0) {
                /* The alternative first step: t3 after t2, t4 after t3,
                 * both pieces at least three positions long (a cycle of two
                 * has one pair of neighbours on both sides). */
                std::vector<int> path = f.m.from(t2), ok3;
                // t3 = path[k] leaves k + 1 positions in the first piece and the rest in the
                // second: for n = 8, k is 2 or 3 and the pieces are 3 and 5 or 4 and 4 long.
                for (size_t k = 2; k + 4 < path.size(); k++)
                    if (!f.m.boundary(path[k], path[k + 1]))
                        ok3.push_back(path[k]);
                if (!ok3.empty()) {
                    int t3 = ok3[rng() % ok3.size()], t4;
                    ASSERT_EQ(mat_tsp_chain_split(&f.c, t3, 0, &ok, &t4), 0);
                    ASSERT_TRUE(ok);
                    ASSERT_EQ(t4, f.m.succ(t3));
                    f.m.bounds.insert(model::pair_of(t3, t4));
                    ASSERT_EQ(mat_tsp_chain_link(&f.c, t3, t4, t2, t1, 0), 0);
                    // The tour is now two cycles, t2..t3 and t4..t1, so the test clears the flag
                    // itself and sets it again once they have been joined.
                    f.c.closed = 0;
                    f.m.link(t3, t4, t2, t1, false);
                    ops += 2;
                    head = t4;
                    alt = true;
                    alt_t3 = t3;
                    alt_t4 = t4;
                    // t1 and t3 lie in different cycles here, so the two reads cover both pieces.
                    expect_reads(f, t1);
                    expect_reads(f, t3);
                }
            }
            int steps = 1 + (int)(rng() % 6);
            for (int s = 0; s < steps; s++) {
                std::vector<int> qs = breakable(f, head, t1);
                if (qs.empty())
                    break;
                int q = qs[rng() % qs.size()], es;
                // Mode 1 breaks before q and returns its predecessor, where mode 0 breaks after
                // the given position and returns its successor.
                ASSERT_EQ(mat_tsp_chain_split(&f.c, q, 1, &ok, &es), 0);
                ASSERT_TRUE(ok);
                ASSERT_EQ(es, f.m.pred(q));
                f.m.bounds.insert(model::pair_of(es, q));
                int reach;
                ASSERT_EQ(mat_tsp_chain_reaches(&f.c, head, es, &reach), 0);
                // This answer tells the two closing links apart: a reversal if es lies on the
                // head's cycle, a join if it lies on the other one.
                ASSERT_EQ(reach != 0, f.m.same_cycle(head, es));
                ASSERT_EQ(mat_tsp_chain_link(&f.c, es, q, head, t1, 1), 0);
                f.m.link(es, q, head, t1, true);
                ops += 3;
                head = es;
                // Closing links never add a cycle, so once t3 and t4 share one the chain is a
                // single tour again, and stays so for the remaining steps.
                if (alt && f.m.same_cycle(alt_t3, alt_t4)) {
                    f.c.closed = 1;
                    alt = false;
                    joined++;
                }
                expect_reads(f, (int)(rng() % (unsigned)n));
            }
            // Two cycles are no tour that could be reversed or applied. The next round starts from
            // a new init.
            if (alt)
                continue;
            ASSERT_EQ(f.m.cycles.size(), 1u);
            if (rng() % 4 == 0) {
                ASSERT_EQ(mat_tsp_chain_reverse_all(&f.c, (int)(rng() % (unsigned)f.c.n_int)), 0);
                // The bounds need no change, as they are unordered pairs.
                std::reverse(f.m.cycles[0].begin(), f.m.cycles[0].end());
                ops++;
                expect_reads(f, (int)(rng() % (unsigned)n));
            }
            if (rng() % 2 == 0) {
                /* The stretches already in place, as the rule counts them. */
                long best = -1;
                std::vector<std::vector<int>> kept;
                for (int id = 0; id < f.c.n_int; id++) {
                    const tsp_inter &I = f.c.inters[id];
                    std::vector<int> span;
                    for (int p = I.start; p <= I.end; p++)
                        span.push_back(p);
                    const tsp_inter &P = f.c.inters[I.prev], &N = f.c.inters[I.next];
                    const tsp_inter *extra = nullptr;
                    // Positions n - 1 and 0 are neighbours on the closed route, so an interval
                    // starting at 0 and one ending at n - 1 count as one stretch when they are
                    // joined in the same direction. With n = 10, 0..2 and 7..9 make 6. Comparing
                    // with id keeps a lone interval from being counted twice.
                    if (I.start == 0 && I.dir == MAT_TSP_FORWARD && I.prev != id && P.dir == MAT_TSP_FORWARD &&
                        P.end == n - 1)
                        extra = &P;
                    if (I.start == 0 && I.dir != MAT_TSP_FORWARD && I.next != id && N.dir != MAT_TSP_FORWARD &&
                        N.end == n - 1)
                        extra = &N;
                    if (extra)
                        for (int p = extra->start; p <= extra->end; p++)
                            span.push_back(p);
                    // Equal lengths are collected too, since any one of the longest stretches may
                    // be the one left in place.
                    if ((long)span.size() > best) {
                        best = (long)span.size();
                        kept.clear();
                    }
                    if ((long)span.size() == best)
                        kept.push_back(span);
                }
                std::vector<int> before = f.base, help(f.base.size(), -7);
                rout r = f.base_rout();
                rout h = {n, -1.0, -1.0, help.data()};
                ASSERT_EQ(mat_tsp_chain_apply(&f.c, f.pts.data(), n, &h, &r), 0);
                ops++;
                applied++;
                /* The new route is the model's tour, turned either way. */
                std::vector<int> tour = f.m.cycles[0], got(f.base.begin(), f.base.end());
                std::vector<int> want;
                for (int p : tour)
                    want.push_back(before[(size_t)p]);
                auto at = std::find(got.begin(), got.end(), want[0]);
                ASSERT_NE(at, got.end());
                std::rotate(got.begin(), at, got.end());
                std::vector<int> rev(got.rbegin(), got.rend());
                // Reversing puts want[0] last, and this turn by one brings it back to the front: 5
                // 8 2 becomes 2 8 5, then 5 2 8.
                std::rotate(rev.begin(), rev.end() - 1, rev.end());
                ASSERT_TRUE(got == want || rev == want);
                for (int i = 0; i < n; i++)
                    ASSERT_EQ(f.pts[(size_t)f.base[(size_t)i]].index, i);
                bool untouched = false;
                for (const auto &span : kept) {
                    bool same = true;
                    for (int p : span)
                        same = same && f.base[(size_t)p] == before[(size_t)p];
                    untouched = untouched || same;
                }
                ASSERT_TRUE(untouched);
            }
        }
    }
    // These minimums make the test fail if the random choices hardly ever reach the apply and join
    // branches.
    EXPECT_GT(applied, 1000);
    EXPECT_GT(joined, 100);
    mat_tsp_chain_free(&f.c);
}

TEST(TspChain, EdgeCases)
{
    const int n = 12;
    std::vector<int> entries(n);
    std::vector<tsp_points> pts(n);
    for (int i = 0; i < n; i++) {
        // 5 and 12 have no common factor, so the entries are a permutation: 0 5 10 3 8 1 6 11 4 9
        // 2 7.
        entries[(size_t)i] = (i * 5) % n;
        pts[(size_t)entries[(size_t)i]].index = i;
    }
    rout r = {n, -1.0, -1.0, entries.data()};
    chain c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(mat_tsp_chain_init(&c, &r), 0);
    // Starts at 7 so that the expected 0 must have been written by the call.
    int ok = 7, other;
    ASSERT_EQ(mat_tsp_chain_split(&c, n - 1, 0, &ok, &other), 0);
    EXPECT_EQ(ok, 0);
    // Before position 0 and after position n - 1 are the same closing boundary. Both cuts are
    // refused without an error and without adding an interval.
    ASSERT_EQ(mat_tsp_chain_split(&c, 0, 1, &ok, &other), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(c.n_int, 1);

    /* One interval applied: the route stays as it is. */
    std::vector<int> before = entries, help(n, -1);
    rout h = {n, -1.0, -1.0, help.data()};
    ASSERT_EQ(mat_tsp_chain_apply(&c, pts.data(), n, &h, &r), 0);
    EXPECT_EQ(entries, before);

    /* Reversing the whole chain reads the reversed tour. */
    ASSERT_EQ(mat_tsp_chain_split(&c, 4, 0, &ok, &other), 0);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(mat_tsp_chain_reverse_all(&c, 0), 0);
    rout out;
    // In the reversed tour n - 1 is the first position of its interval, so the read starts exactly
    // there.
    ASSERT_EQ(mat_tsp_chain_to_rout(&out, &c, n - 1, &r), 0);
    ASSERT_EQ(out.num, n);
    for (int k = 0; k < n; k++)
        EXPECT_EQ(out.rout[k], entries[(size_t)(n - 1 - k)]);
    mat_tsp_rout_free(&out);

    /* A chain that is not one cycle cannot be reversed. */
    c.closed = 0;
    // Emptied first, so the count of 1 belongs to this call.
    log_clear();
    EXPECT_EQ(mat_tsp_chain_reverse_all(&c, 0), MAT_TSP_ERR);
    EXPECT_EQ(log_internal_count("chain->closed"), 1);
    mat_tsp_chain_free(&c);
}

} // namespace
