/*
 * place_test_util.h -- shared helpers of the panel placement tests: board
 * outlines, an independent expansion of step-and-repeat lists, and GEOS
 * checks of a layout (containment, spacing, overlap).
 *
 * The expansion is written from the record description alone: step (i, j)
 * of a record puts the outline's origin at (x + i*dx, y + j*dy) turned by
 * `rotation` quarter turns clockwise (y up) about that point; a record that
 * names a block places the block's records relative to the step, turned
 * with it.
 */
#ifndef PLACE_TEST_UTIL_H
#define PLACE_TEST_UTIL_H

#include <geos_c.h>
#include <gtest/gtest.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mat/plan/mat_place.h"
#include "mat/plan/mat_place_int.h"
#include "tov/tov_mem.h"

namespace place_test {

// 64-bit, so that origins and repeated steps are added up in a wider type than the int coordinates
// handed to the library.
typedef long long ll;

struct Pt {
    ll x, y;
};

/* One placed copy: the outline's origin and its quarter turns. */
struct Copy {
    ll ox, oy;
    int rot;
};

/* Clockwise quarter turns, y up. */
inline Pt turn(Pt p, int rot)
{
    // The double modulo brings negative turns into 0..3, since % keeps the sign in C++: -1 gives
    // -1, then 3. One turn takes (1, 0) to (0, -1).
    switch (((rot % 4) + 4) % 4) {
    case 1: return {p.y, -p.x};
    case 2: return {-p.x, -p.y};
    case 3: return {-p.y, p.x};
    default: return p;
    }
}

/* Expands the list (origin offset o, extra turn rot), appending copies.
 * Returns false on a block index out of range. */
inline bool expand(const sr *list, int num, const pack *blocks, int num_pack, Pt o, int rot, std::vector<Copy> &out,
                   int depth = 0)
{
    // Bounds the recursion, so a block that names itself, directly or through others, ends in
    // false instead of running on. The top list is depth 0, which leaves room for eight nested
    // levels.
    if (depth > 8)
        return false;
    for (int k = 0; k < num; k++) {
        const sr &s = list[k];
        // A record with nx or ny of zero adds no copies. The 64-bit counters also make i * dx and
        // j * dy 64-bit products.
        for (ll i = 0; i < s.nx; i++)
            for (ll j = 0; j < s.ny; j++) {
                // The step is turned by the enclosing rotation only; the record's own rotation
                // turns what stands at the step, not the grid. Inside a block turned once, a step
                // at (10, 0) lands at (0, -10) from the block's origin.
                Pt step = turn({s.x + i * s.dx, s.y + j * s.dy}, rot);
                Pt at = {step.x + o.x, step.y + o.y};
                int r = rot + s.rotation;
                // -1 stands for the outline itself and ends the recursion; other values must index
                // blocks.
                if (s.sr_num == -1) {
                    out.push_back({at.x, at.y, ((r % 4) + 4) % 4});
                    continue;
                }
                if (s.sr_num < 0 || s.sr_num >= num_pack)
                    return false;
                // The callee gets the full list of blocks, as nested indices count from the same
                // array. On failure, copies appended so far stay in out.
                if (!expand(blocks[s.sr_num].sr, blocks[s.sr_num].num_sr, blocks, num_pack, at, r, out, depth + 1))
                    return false;
            }
    }
    return true;
}

// Turns about (0, 0) of the outline's own coordinates, not its centre, and only then shifts; the
// reverse order would swing the origin away too.
inline std::vector<Pt> place_copy(const std::vector<Pt> &outline, const Copy &c)
{
    std::vector<Pt> out;
    out.reserve(outline.size());
    for (const Pt &p : outline) {
        Pt q = turn(p, c.rot);
        out.push_back({q.x + c.ox, q.y + c.oy});
    }
    return out;
}

/* ---- outlines ---- */

inline std::vector<Pt> rect_outline(ll x, ll y, ll w, ll h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

// Counter-clockwise from (cx + r, cy), with each point rounded to whole units and the first point
// not repeated at the end.
inline std::vector<Pt> circle_outline(ll cx, ll cy, ll r, int n = 64)
{
    std::vector<Pt> out;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n;
        out.push_back({cx + (ll)llround(r * cos(a)), cy + (ll)llround(r * sin(a))});
    }
    return out;
}

/* An L: box (x, y, w, h) minus the notch (wn x hn) at corner 0 upper-right,
 * 1 lower-right, 2 lower-left, 3 upper-left; counter-clockwise. */
inline std::vector<Pt> l_outline(ll x, ll y, ll w, ll h, ll wn, ll hn, int corner)
{
    // For example, box (0, 0, 10, 8) with a 3 x 2 notch at corner 0 gives (0,0) (10,0) (10,6)
    // (7,6) (7,8) (0,8).
    ll x1 = x + w, y1 = y + h;
    switch (corner) {
    case 0: return {{x, y}, {x1, y}, {x1, y1 - hn}, {x1 - wn, y1 - hn}, {x1 - wn, y1}, {x, y1}};
    case 1: return {{x, y}, {x1 - wn, y}, {x1 - wn, y + hn}, {x1, y + hn}, {x1, y1}, {x, y1}};
    case 2: return {{x + wn, y}, {x1, y}, {x1, y1}, {x, y1}, {x, y + hn}, {x + wn, y + hn}};
    default: return {{x, y}, {x1, y}, {x1, y1}, {x + wn, y1}, {x + wn, y1 - hn}, {x, y1 - hn}};
    }
}

// Narrows to int, so the outline's coordinates must fit that range.
inline std::vector<point> to_points(const std::vector<Pt> &v)
{
    std::vector<point> out;
    for (const Pt &p : v)
        out.push_back({(int)p.x, (int)p.y});
    return out;
}

inline std::vector<Pt> from_points(const point *p, int n)
{
    std::vector<Pt> out;
    for (int i = 0; i < n; i++)
        out.push_back({p[i].x, p[i].y});
    return out;
}

// Shoelace sum, closed by the modulo index. The absolute value makes the direction of the outline
// irrelevant, and an empty one gives 0.
inline double ring_area(const std::vector<Pt> &v)
{
    __int128 s = 0;
    for (size_t i = 0; i < v.size(); i++) {
        const Pt &a = v[i], &b = v[(i + 1) % v.size()];
        s += (__int128)a.x * b.y - (__int128)b.x * a.y;
    }
    return fabs((double)s) / 2;
}

/* The result of mat__place, released on destruction. */
struct Result {
    int status = -1;
    pack *blocks = nullptr;
    int num_pack = 0;
    sr *list = nullptr;
    int num_sr = 0;
    double util = -1;

    ~Result() { release(); }
    // Each block's list goes before the array that holds its pointer. Clearing pointers and counts
    // makes a second call harmless, which the destructor relies on after an explicit release.
    void release()
    {
        for (int i = 0; i < num_pack && blocks != nullptr; i++)
            tov__mem_free(blocks[i].sr, 1, __FILE__, __LINE__);
        if (blocks != nullptr)
            tov__mem_free(blocks, 1, __FILE__, __LINE__);
        if (list != nullptr)
            tov__mem_free(list, 1, __FILE__, __LINE__);
        blocks = nullptr;
        list = nullptr;
        num_pack = num_sr = 0;
    }
    // A bad block index is recorded as a test failure, yet the copies expanded up to then are
    // still returned.
    std::vector<Copy> copies() const
    {
        std::vector<Copy> out;
        EXPECT_TRUE(expand(list, num_sr, blocks, num_pack, {0, 0}, 0, out));
        return out;
    }
};

inline void run_place(const std::vector<Pt> &outline, const border &b, const place_constraints &c, Result &r)
{
    std::vector<point> pts = to_points(outline);
    poly p = {pts.data(), (int)pts.size()};
    // Frees what an earlier run left, so one Result can serve several calls without losing the old
    // pointers.
    r.release();
    r.status = mat__place(&p, &b, &c, &r.blocks, &r.num_pack, &r.list, &r.num_sr, &r.util);
}

/* ---- GEOS ---- */

inline void geos_notice(const char *, ...) {}

class Geos {
  public:
    Geos() { ctx = GEOS_init_r(); GEOSContext_setNoticeHandler_r(ctx, geos_notice); GEOSContext_setErrorHandler_r(ctx, geos_notice); }
    ~Geos() { GEOS_finish_r(ctx); }
    GEOSContextHandle_t ctx;

    GEOSGeometry *polygon(const std::vector<Pt> &v) const
    {
        // One point more than the outline, because GEOS wants a ring whose last point equals its
        // first; the modulo below supplies it, so v must not be empty.
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(ctx, (unsigned)v.size() + 1, 2);
        for (size_t i = 0; i <= v.size(); i++) {
            const Pt &p = v[i % v.size()];
            GEOSCoordSeq_setXY_r(ctx, seq, (unsigned)i, (double)p.x, (double)p.y);
        }
        // The ring takes over the sequence and the polygon the ring, so the caller destroys only
        // the polygon, through the same context.
        GEOSGeometry *ring = GEOSGeom_createLinearRing_r(ctx, seq);
        return GEOSGeom_createPolygon_r(ctx, ring, nullptr, 0);
    }
    void destroy(GEOSGeometry *g) const { GEOSGeom_destroy_r(ctx, g); }
};

/* Checks of one layout.  Returns a description of the first fault, or "". */
struct LayoutCheck {
    int copies = 0;
    std::string fault;
};

inline LayoutCheck check_layout(const Geos &geos, const std::vector<Pt> &outline, const std::vector<Copy> &copies,
                                const place_rect &panel, int border_dist, double min_dist)
{
    LayoutCheck res;
    res.copies = (int)copies.size();
    char buf[512];
    ll x0 = (ll)panel.pll.x + border_dist, y0 = (ll)panel.pll.y + border_dist;
    ll x1 = (ll)panel.pll.x + panel.w - border_dist, y1 = (ll)panel.pll.y + panel.h - border_dist;
    std::vector<std::vector<Pt>> placed;
    for (size_t i = 0; i < copies.size(); i++) {
        placed.push_back(place_copy(outline, copies[i]));
        // Two units of slack for rounding: a panel from 0 to 100 with a border of 10 accepts 8 to
        // 92. Returning here leaks nothing, as no GEOS object exists yet.
        for (const Pt &p : placed.back())
            if (p.x < x0 - 2 || p.x > x1 + 2 || p.y < y0 - 2 || p.y > y1 + 2) {
                snprintf(buf, sizeof buf, "copy %zu (origin %lld %lld rot %d) point %lld %lld outside %lld %lld %lld %lld",
                         i, copies[i].ox, copies[i].oy, copies[i].rot, p.x, p.y, x0, y0, x1, y1);
                res.fault = buf;
                return res;
            }
    }
    std::vector<GEOSGeometry *> geoms, shrunk;
    GEOSSTRtree *tree = GEOSSTRtree_create_r(geos.ctx, 10);
    for (size_t i = 0; i < placed.size(); i++) {
        geoms.push_back(geos.polygon(placed[i]));
        // Pulled in by one unit, so copies that merely share an edge end up about two units apart
        // and do not count as overlapping.
        shrunk.push_back(GEOSBuffer_r(geos.ctx, geoms.back(), -1.0, 1));
        // The tree stores the index as its item, not the geometry. All inserts come before the
        // first query, which builds the tree and closes it to further inserts.
        GEOSSTRtree_insert_r(geos.ctx, tree, geoms.back(), (void *)(uintptr_t)i);
    }
    double reach = min_dist > 0 ? min_dist : 0;
    for (size_t i = 0; i < placed.size() && res.fault.empty(); i++) {
        // Grown by the wanted spacing plus one, so the box search finds every neighbour that could
        // be too near; the exact tests follow below.
        GEOSGeometry *env = GEOSBuffer_r(geos.ctx, geoms[i], reach + 1, 1);
        GEOSGeometry *query = GEOSEnvelope_r(geos.ctx, env);
        struct Ctx {
            std::vector<size_t> hits;
        } hits;
        GEOSSTRtree_query_r(
            geos.ctx, tree, query,
            [](void *item, void *data) { ((Ctx *)data)->hits.push_back((size_t)(uintptr_t)item); }, &hits);
        for (size_t j : hits.hits) {
            // Skips the copy itself and pairs already tested from the other side.
            if (j <= i)
                continue;
            double d = 0;
            GEOSDistance_r(geos.ctx, geoms[i], geoms[j], &d);
            // With a min_dist of 100, a gap of 98 passes and 97.9 fails. At 2 or less only the
            // overlap test applies.
            if (min_dist - 2 > 0 && d < min_dist - 2) {
                snprintf(buf, sizeof buf, "copies %zu and %zu %.1f apart, want %.1f", i, j, d, min_dist - 2);
                res.fault = buf;
                // Leaves only the inner loop: query and env are still destroyed, then the
                // non-empty fault ends the outer loop and the common cleanup runs.
                break;
            }
            if (GEOSIntersects_r(geos.ctx, shrunk[i], shrunk[j])) {
                snprintf(buf, sizeof buf, "copies %zu (rot %d) and %zu (rot %d) overlap", i, copies[i].rot, j,
                         copies[j].rot);
                res.fault = buf;
                break;
            }
        }
        geos.destroy(query);
        geos.destroy(env);
    }
    GEOSSTRtree_destroy_r(geos.ctx, tree);
    for (GEOSGeometry *g : geoms)
        geos.destroy(g);
    for (GEOSGeometry *g : shrunk)
        geos.destroy(g);
    return res;
}

} // namespace place_test

#endif
