/*
 * tsp_reference.h -- an independent tour heuristic to compare the drill
 * path with: a nearest-neighbour tour improved by 2-opt and Or-opt
 * (segments of 1 to 3 holes, both orientations) over 10-nearest-neighbour
 * candidate lists, with don't-look bits.  Shared by the tests and bench/.
 */
#ifndef TSP_REFERENCE_H
#define TSP_REFERENCE_H

#include <math.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "mat/mat_types.h"

namespace tsp_ref {

// State and steps of one run. solve() fills the grid first, since both the neighbour lists and the
// starting tour search it, then works through a queue of holes until neither move shortens the
// tour. Moves change the tour only through two_opt, which keeps t and pos in step.
struct solver {
    std::vector<point> p;
    int n = 0;
    // Inverse of each other: t[pos[h]] == h for every hole h once the starting tour is built.
    std::vector<int> t, pos;         /* tour and position of each hole */
    // Nearest first; improve_two_opt relies on this order to stop early.
    std::vector<std::vector<int>> nb; /* 10 nearest neighbours */

    // The cast comes before the subtraction, so far-apart coordinates cannot overflow int.
    double d(int a, int b) const
    {
        double dx = (double)p[(size_t)a].x - p[(size_t)b].x, dy = (double)p[(size_t)a].y - p[(size_t)b].y;
        return sqrt(dx * dx + dy * dy);
    }
    int succ(int a) const { return t[(size_t)((pos[(size_t)a] + 1) % n)]; }
    // Adding n - 1 instead of subtracting 1 keeps the index non-negative: position 0 of 5 gives 4.
    int pred(int a) const { return t[(size_t)((pos[(size_t)a] + n - 1) % n)]; }

    /* A uniform grid of holes for the neighbour searches. */
    double x0 = 0, y0 = 0, cell = 1;
    int gw = 1, gh = 1;
    std::vector<std::vector<int>> grid;
    void build_grid()
    {
        double x1 = p[0].x, y1 = p[0].y;
        x0 = x1;
        y0 = y1;
        for (const point &q : p) {
            x0 = std::min(x0, (double)q.x);
            y0 = std::min(y0, (double)q.y);
            x1 = std::max(x1, (double)q.x);
            y1 = std::max(y1, (double)q.y);
        }
        // Aims at about 2.25 holes per cell (1.5 squared): 100 holes over 1000 x 1000 units give a
        // cell of 150 and 7 cells a side. The + 1 keeps the area above zero when the holes lie on
        // one line.
        cell = std::max(1.0, sqrt((x1 - x0 + 1) * (y1 - y0 + 1) / std::max(1, n)) * 1.5);
        gw = (int)((x1 - x0) / cell) + 1;
        gh = (int)((y1 - y0) / cell) + 1;
        grid.assign((size_t)gw * gh, {});
        for (int i = 0; i < n; i++)
            grid[(size_t)cell_of(i)].push_back(i);
    }
    int cx(int i) const { return (int)((p[(size_t)i].x - x0) / cell); }
    int cy(int i) const { return (int)((p[(size_t)i].y - y0) / cell); }
    int cell_of(int i) const { return cy(i) * gw + cx(i); }

    /* Calls f(j) for the holes in the ring r cells around hole i. */
    template <class F> void ring(int i, int r, F f) const
    {
        int ci = cx(i), cj = cy(i);
        for (int y = cj - r; y <= cj + r; y++) {
            if (y < 0 || y >= gh)
                continue;
            for (int x = ci - r; x <= ci + r; x++) {
                // Only the border of the square counts, so rings of growing r visit each cell
                // once: r = 0 is the hole's own cell, r = 1 the 8 around it.
                if (x < 0 || x >= gw || (std::abs(x - ci) != r && std::abs(y - cj) != r))
                    continue;
                for (int j : grid[(size_t)(y * gw + x)])
                    f(j);
            }
        }
    }

    void neighbours(int k)
    {
        nb.assign((size_t)n, {});
        for (int i = 0; i < n; i++) {
            std::vector<std::pair<double, int>> found;
            // This bound reaches the whole grid from any cell, so the search ends even when there
            // are fewer than k other holes.
            for (int r = 0; r < std::max(gw, gh); r++) {
                ring(i, r, [&](int j) {
                    if (j != i)
                        found.push_back({d(i, j), j});
                });
                /* Everything within r cells is in; farther holes are at
                 * least r cells away. */
                if ((int)found.size() >= k) {
                    std::sort(found.begin(), found.end());
                    // With a cell of 150, a k-th distance of 140 is final after ring 1, while 170
                    // needs ring 2 as well.
                    if (found[(size_t)k - 1].first <= r * cell)
                        break;
                }
            }
            std::sort(found.begin(), found.end());
            for (int m = 0; m < k && m < (int)found.size(); m++)
                nb[(size_t)i].push_back(found[(size_t)m].second);
        }
    }

    void nearest_neighbour_tour()
    {
        // A working copy that loses each hole as it is visited, so searches see only unvisited
        // holes and grid stays whole.
        std::vector<std::vector<int>> left = grid;
        std::vector<char> used((size_t)n, 0);
        t.clear();
        int cur = 0;
        for (int step = 0; step < n; step++) {
            used[(size_t)cur] = 1;
            t.push_back(cur);
            auto &own = left[(size_t)cell_of(cur)];
            own.erase(std::find(own.begin(), own.end(), cur));
            if (step + 1 == n)
                break;
            int best = -1;
            double bd = 1e300;
            for (int r = 0; r < std::max(gw, gh); r++) {
                int ci = cx(cur), cj = cy(cur);
                for (int y = cj - r; y <= cj + r; y++) {
                    if (y < 0 || y >= gh)
                        continue;
                    for (int x = ci - r; x <= ci + r; x++) {
                        if (x < 0 || x >= gw || (std::abs(x - ci) != r && std::abs(y - cj) != r))
                            continue;
                        for (int j : left[(size_t)(y * gw + x)]) {
                            double dj = d(cur, j);
                            if (dj < bd) {
                                bd = dj;
                                best = j;
                            }
                        }
                    }
                }
                // The same ring bound as in neighbours(): a hole not yet seen cannot be nearer
                // than r cells.
                if (best >= 0 && bd <= r * cell)
                    break;
            }
            cur = best;
        }
        pos.assign((size_t)n, 0);
        for (int i = 0; i < n; i++)
            pos[(size_t)t[(size_t)i]] = i;
    }

    /* Removes (a, succ a) and (b, succ b), adds (a, b) and (succ a, succ b):
     * the path succ a .. b is reversed (or its complement, if shorter). */
    void two_opt(int a, int b)
    {
        // With n = 10, a at position 2 and b at 5, positions 3 to 5 are reversed by one swap. With
        // a at 0 and b at 7 the path has 7 holes, so the other 3, at positions 8, 9 and 0, are
        // reversed instead. That gives the same cycle run the other way, so callers must not
        // assume a direction afterwards.
        int i = (pos[(size_t)a] + 1) % n, j = pos[(size_t)b];
        int len = (j - i + n) % n + 1;
        if (2 * len > n) {
            i = (pos[(size_t)b] + 1) % n;
            j = pos[(size_t)a];
            len = n - len;
        }
        for (int k = 0; k < len / 2; k++) {
            std::swap(t[(size_t)i], t[(size_t)j]);
            pos[(size_t)t[(size_t)i]] = i;
            pos[(size_t)t[(size_t)j]] = j;
            i = (i + 1) % n;
            j = (j + n - 1) % n;
        }
    }
    /* The same, given the edges {u1, u2} and {v1, v2} read alike. */
    void exchange(int u1, int u2, int v1, int v2)
    {
        // An earlier reversal may have turned the tour round. Then u2 precedes u1 and v2 precedes
        // v1, and starting from u2 and v2 removes and adds the same edges.
        if (succ(u1) == u2)
            two_opt(u1, v1);
        else
            two_opt(u2, v2);
    }

    std::deque<int> queue;
    // Set exactly while the hole is in the queue, so no hole waits there twice.
    std::vector<char> queued;
    void push(int a)
    {
        if (!queued[(size_t)a]) {
            queued[(size_t)a] = 1;
            queue.push_back(a);
        }
    }

    bool improve_two_opt(int a)
    {
        for (int dir = 0; dir < 2; dir++) {
            int a2 = dir == 0 ? succ(a) : pred(a);
            double d1 = d(a, a2);
            for (int c : nb[(size_t)a]) {
                // An improving exchange has a new edge shorter than a removed edge it shares an
                // end with, so only c nearer than a2 matter. The list is sorted, hence the break
                // at the first c that is not.
                double g1 = d1 - d(a, c);
                if (g1 <= 0)
                    break;
                int c2 = dir == 0 ? succ(c) : pred(c);
                if (c == a2 || c2 == a)
                    continue;
                // With removed edges 10 and 7 and new edges 4 and 9 the gain is 4. The small
                // threshold keeps rounding noise from passing as a gain, which could make moves
                // undo each other endlessly.
                if (g1 + d(c, c2) - d(a2, c2) > 1e-7) {
                    // In the pred direction the removed edges start at c2 and a2, so those are the
                    // holes two_opt takes.
                    if (dir == 0)
                        two_opt(a, c);
                    else
                        two_opt(c2, a2);
                    // The ends of the changed edges may now have new improving moves.
                    for (int v : {a, a2, c, c2})
                        push(v);
                    return true;
                }
            }
        }
        return false;
    }

    bool improve_or_opt(int a)
    {
        for (int len = 1; len <= 3; len++) {
            int s1 = a, s2 = a;
            for (int k = 1; k < len; k++)
                s2 = succ(s2);
            int pr = pred(s1), nx = succ(s2);
            if (nx == pr || nx == s1)
                return false;
            // Offset from s1 along the tour, wrapping at the end: with n = 10, s1 at 9 and len 3,
            // position 1 gives 2 and is inside, position 2 gives 3 and is not.
            auto in_seg = [&](int v) { return (pos[(size_t)v] - pos[(size_t)s1] + n) % n < len; };
            // What taking the segment out and joining pr to nx saves; inserting it elsewhere has
            // to cost less than this.
            double removed = d(pr, s1) + d(s2, nx) - d(pr, nx);
            if (removed <= 1e-7)
                continue;
            for (int end = 0; end < 2; end++) {
                for (int c : nb[(size_t)(end == 0 ? s1 : s2)]) {
                    if (in_seg(c))
                        continue;
                    for (int side = 0; side < 2; side++) {
                        int x = side == 0 ? c : pred(c), y = side == 0 ? succ(c) : c;
                        // Skips the edges that touch the segment, which disappear when it is taken
                        // out.
                        if (in_seg(x) || in_seg(y))
                            continue;
                        double same = d(x, s1) + d(s2, y) - d(x, y), rev = d(x, s2) + d(s1, y) - d(x, y);
                        bool reversed = rev < same;
                        if (removed - std::min(same, rev) <= 1e-7)
                            continue;
                        /* pr S nx .. x y  ->  pr nx .. x S y */
                        exchange(pr, s1, x, y);
                        // The first exchange left pr x .. nx s2 .. s1 y; this one turns the run x
                        // .. nx back and leaves the segment reversed between x and y.
                        exchange(pr, x, nx, s2);
                        // Only a segment that keeps its orientation needs the third exchange.
                        if (!reversed)
                            exchange(x, s2, s1, y);
                        for (int v : {pr, nx, s1, s2, x, y})
                            push(v);
                        return true;
                    }
                }
            }
        }
        return false;
    }

    /* The tour as hole numbers. */
    std::vector<int> solve(const std::vector<point> &holes)
    {
        p = holes;
        n = (int)p.size();
        // Returns before build_grid reads p[0], which covers empty input. From 5 holes on, a
        // segment of 3 leaves at least two outside, so pr and nx differ.
        if (n < 5) {
            std::vector<int> id((size_t)n);
            for (int i = 0; i < n; i++)
                id[(size_t)i] = i;
            return id;
        }
        build_grid();
        neighbours(10);
        nearest_neighbour_tour();
        queued.assign((size_t)n, 0);
        for (int v : t)
            push(v);
        while (!queue.empty()) {
            int a = queue.front();
            queue.pop_front();
            // Cleared before the moves are tried, so that they can queue the hole again.
            queued[(size_t)a] = 0;
            // Or-opt is tried only when 2-opt finds nothing. Each accepted move shortens the tour,
            // so the queue runs empty in the end.
            if (improve_two_opt(a) || improve_or_opt(a))
                push(a);
        }
        return t;
    }
};

// Each call uses a fresh solver, so no tour or queue carries over.
inline std::vector<int> solve(const std::vector<point> &holes) { return solver().solve(holes); }

} // namespace tsp_ref

#endif
