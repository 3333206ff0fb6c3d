/*
 * pat_bitmap_util.h -- islands for the tests of the pattern fill's cell
 * bitmap: contours built from rings of points, the bitmap build with its
 * outputs released on scope exit, and an exact oracle of which lattice
 * cells a boundary reaches.
 */
#ifndef PAT_BITMAP_UTIL_H
#define PAT_BITMAP_UTIL_H

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "mat/mat_test_fixtures.h"
#include "mat/plan/mat_pat_bmp_int.h"
#include "tov/tov_mem.h"

namespace pat_test {

using Ring = std::vector<point>;

/* Twice the signed area (positive counter-clockwise, y up). */
inline long long ring_area2(const Ring &r)
{
    long long s = 0;
    for (size_t i = 0; i < r.size(); i++) {
        const point &a = r[i], &b = r[(i + 1) % r.size()];
        s += (long long)a.x * b.y - (long long)b.x * a.y;
    }
    return s;
}

/* The ring turned clockwise for an island, counter-clockwise for a hole. */
inline Ring oriented(Ring r, bool island)
{
    if ((ring_area2(r) < 0) != island)
        std::reverse(r.begin(), r.end());
    return r;
}

/* An island contour: the outline first, then the holes. */
inline mat_cont_struc *island_cont(const Ring &outline, const std::vector<Ring> &holes)
{
    std::vector<mat_cont_struc *> polys;
    polys.push_back(fx_poly_pts(oriented(outline, true), true));
    for (const Ring &h : holes)
        polys.push_back(fx_poly_pts(oriented(h, false), false));
    return fx_cont(polys);
}

inline Ring rect_ring(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

/* Pattern box and display callback for a scope. */
struct Env {
    Env(int pat_w, int pat_h, int (*disp)(shape *, int) = nullptr) { mat_pat_bmp_set_env(pat_w, pat_h, disp); }
    ~Env() { mat_pat_bmp_set_env(0, 0, nullptr); }
};

/* The rectangles and the bitmap build of one island contour. */
struct Built {
    mat_cont_struc *cont = nullptr;
    r2p *rects = nullptr;
    int num_rects = 0;
    bmp bm;
    trace_buff *buf = nullptr;
    int n = 0;
    int status = -1;

    Built() { memset(&bm, 0, sizeof bm); }
    Built(const Built &) = delete;
    Built &operator=(const Built &) = delete;
    ~Built() { release(); }

    void release()
    {
        if (bm.bmp != nullptr)
            mat_pat_bmp_free(&bm);
        if (buf != nullptr)
            tov__mem_free(buf, 1, __FILE__, __LINE__);
        if (rects != nullptr)
            tov__mem_free(rects, 1, __FILE__, __LINE__);
        if (cont != nullptr)
            mat__cont_free(cont);
        buf = nullptr, rects = nullptr, cont = nullptr;
    }

    /* Rectangles of `c` (taken over) at origin o, then the bitmap. */
    int run(mat_cont_struc *c, point o, int a, int b)
    {
        cont = c;
        status = mat_pat_r2p_rects(cont, &o, a, b, &rects, &num_rects);
        if (status == 0)
            status = mat_pat_build_bitmap(rects, num_rects, a, b, &bm, &buf, &n);
        return status;
    }

    bool cell(int id) const { return (bm.bmp[id >> 3] >> (id & 7)) & 1; }
};

/* ---- exact oracle --------------------------------------------------------- */

/* A fraction n / d with d > 0. */
struct Frac {
    __int128 n, d;
};

inline int frac_cmp(Frac a, Frac b)
{
    const __int128 l = a.n * b.d, r = b.n * a.d;
    return l < r ? -1 : (l > r ? 1 : 0);
}

/* Whether the closed segment ps-pe has a point in the half-open box
 * [x0, x1) x [y0, y1); *lo and *lo_strict give where along the segment it
 * first is in the box (the infimum, and whether it is excluded). */
inline bool seg_hits_box(point ps, point pe, long long x0, long long x1, long long y0, long long y1, Frac *lo_p = nullptr,
                         bool *lo_strict_p = nullptr)
{
    Frac lo = {0, 1}, hi = {1, 1};
    bool lo_strict = false, hi_strict = false;
    auto lower = [&](Frac f, bool strict) {
        int c = frac_cmp(f, lo);
        if (c > 0 || (c == 0 && strict))
            lo = f, lo_strict = strict;
    };
    auto upper = [&](Frac f, bool strict) {
        int c = frac_cmp(f, hi);
        if (c < 0 || (c == 0 && strict))
            hi = f, hi_strict = strict;
    };
    const long long p[2] = {ps.x, ps.y}, D[2] = {(long long)pe.x - ps.x, (long long)pe.y - ps.y};
    const long long b0[2] = {x0, y0}, b1[2] = {x1, y1};
    for (int k = 0; k < 2; k++) {
        if (D[k] > 0) {
            lower({b0[k] - p[k], D[k]}, false);
            upper({b1[k] - p[k], D[k]}, true);
        } else if (D[k] < 0) {
            upper({p[k] - b0[k], -D[k]}, false);
            lower({p[k] - b1[k], -D[k]}, true);
        } else if (p[k] < b0[k] || p[k] >= b1[k]) {
            return false;
        }
    }
    const int c = frac_cmp(lo, hi);
    if (!(c < 0 || (c == 0 && !lo_strict && !hi_strict)))
        return false;
    if (lo_p)
        *lo_p = lo;
    if (lo_strict_p)
        *lo_strict_p = lo_strict;
    return true;
}

inline long long floor_div(long long v, long long d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

/* Whether a point strictly off the boundary lies inside the ring (even-odd). */
inline bool inside_ring(const Ring &r, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        const double xi = r[i].x, yi = r[i].y, xj = r[j].x, yj = r[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

/* Expected colour of every cell of a bitmap of an island of segment rings
 * (outline first): set when a boundary point lies where the cell's copy can
 * reach (the cell and the PAT_W / dx cells right of it, PAT_H / dy above),
 * or when the cell lies outside the area; *marked gets the first set. */
inline std::vector<char> expected_cells(const bmp &bm, const std::vector<Ring> &rings, int pat_w, int pat_h,
                                        std::vector<char> *marked)
{
    const long long dx = bm.dx, dy = bm.dy;
    const long long kx = pat_w / dx, ky = pat_h / dy;
    std::vector<char> want((size_t)bm.max_id + 1, 0);
    marked->assign((size_t)bm.max_id + 1, 0);
    for (int id = 0; id <= bm.max_id; id++) {
        const int row = id / bm.n_cols, col = id % bm.n_cols;
        const long long x0 = bm.org.x + (long long)(col - 1) * dx, y0 = bm.org.y + (long long)(row - 1) * dy;
        bool hit = false;
        if (col >= 1 && row >= 1)
            for (const Ring &r : rings)
                for (size_t i = 0; i < r.size() && !hit; i++)
                    hit = seg_hits_box(r[i], r[(i + 1) % r.size()], x0, x0 + (kx + 1) * dx, y0, y0 + (ky + 1) * dy);
        const bool margin = col == 0 || row == 0 || col == bm.n_cols - 1 || row >= bm.n_row - 2;
        (*marked)[(size_t)id] = hit;
        bool inside = inside_ring(rings[0], x0 + dx / 2.0, y0 + dy / 2.0);
        for (size_t h = 1; h < rings.size() && inside; h++)
            inside = !inside_ring(rings[h], x0 + dx / 2.0, y0 + dy / 2.0);
        want[(size_t)id] = hit || margin || !inside;
    }
    return want;
}

} // namespace pat_test

#endif
