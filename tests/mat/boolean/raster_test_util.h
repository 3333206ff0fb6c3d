/*
 * raster_test_util.h -- helpers of the raster tests: opening a raster,
 * reading all its lines, and an independent scanline painter.
 *
 * The painter samples every input at the row centre: a rectangle, or the
 * box of a contour, covers a row when bottom < centre <= top; a straight-edged contour is cut by the
 * scan line with exact rational crossings (truncated toward zero) and
 * filled even-odd, the scan line moved to centre + 1 .. + 10, then - 1 ..
 * - 9 while it passes through a vertex.  Inputs are painted one after the
 * other by polarity group, then left edge, then input order; the result is
 * clipped to [x_min, x_max] and complemented when the raster is negative.
 */
#ifndef RASTER_TEST_UTIL_H
#define RASTER_TEST_UTIL_H

#include <limits.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "mat/boolean/mat_raster.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"

namespace rt {

using runs_t = std::vector<std::pair<long long, long long>>;

struct line_t {
    int y;
    runs_t runs;
};

/* Reads every line of an open raster. */
inline std::vector<line_t> read_all(int rsd, int *status)
{
    std::vector<line_t> out;
    *status = 0;
    for (;;) {
        raster_line *l = nullptr;
        *status = mat__raster_get_line(rsd, &l);
        if (*status != 0 || l == nullptr)
            return out;
        line_t t;
        t.y = l->y;
        for (int i = 0; i < l->num; i++)
            t.runs.push_back({l->runs[i].start, l->runs[i].end});
        out.push_back(t);
    }
}

inline setup_st make_setup(int x0, int y0, int x1, int y1, int res, int lps, bool positive = true)
{
    setup_st s{};
    s.x_min = x0;
    s.y_min = y0;
    s.x_max = x1;
    s.y_max = y1;
    s.resolution = res;
    s.tolerance = res / 8 > 0 ? res / 8 : 1;
    s.lines_per_slice = lps;
    s.max_shapes = -1;
    s.positive = positive ? 1 : 0;
    return s;
}

inline raster_shape rect_input(int x, int y, int w, int h, int pol)
{
    raster_shape r{};
    r.polarity = (uint8_t)pol;
    r.kind = 1;
    r.s.shape.type = MAT_SHAPE_RECT;
    r.s.shape.s.rect = {{x, y}, w, h};
    return r;
}

/* A closed ring of integer points (the first point not repeated). */
using ring_t = std::vector<point>;

/* A contour of the rings (each made an island; parity decides the fill). */
inline mat_cont_struc *contour_of(const std::vector<ring_t> &rings)
{
    mat_cont_struc *cont = nullptr;
    mat__cont_create(2, &cont);
    for (const ring_t &r : rings) {
        std::vector<mat_cont_struc> edges(r.size());
        for (size_t i = 0; i < r.size(); i++) {
            mat_cont_struc &e = edges[i];
            e = mat_cont_struc{};
            MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
            e.e.seg.ps = r[i];
            e.e.seg.pe = r[(i + 1) % r.size()];
        }
        mat_cont_struc *poly = nullptr;
        mat__poly_create((int)r.size() + 2, &poly);
        mat__poly_add_edges(&poly, edges.data(), (int)edges.size());
        mat__poly_close(poly);
        mat__cont_add_phys_poly(poly, &cont);
        mat__poly_free(poly);
    }
    return cont;
}

/* One input of the painter. */
struct ref_input {
    int pol = 1;          /* 1 sets, 0 clears */
    bool is_rect = true;
    long long x = 0, y = 0, w = 0, h = 0; /* rectangle */
    std::vector<ring_t> rings;             /* contour */
    long long x_min = 0;                   /* left edge of the input's box */
    /* A symbol instance: rows of runs to set and to clear, relative to the
     * instance, first row centred at row0 (absolute). */
    bool is_sym = false;
    long long row0 = 0;
    std::vector<runs_t> sym_set, sym_clear;
    long long sx = 0;
};

inline runs_t normalise(runs_t r)
{
    std::sort(r.begin(), r.end());
    runs_t out;
    for (auto &p : r) {
        if (p.first >= p.second)
            continue;
        if (!out.empty() && p.first <= out.back().second)
            out.back().second = std::max(out.back().second, p.second);
        else
            out.push_back(p);
    }
    return out;
}

inline runs_t unite(const runs_t &a, const runs_t &b)
{
    runs_t all = a;
    all.insert(all.end(), b.begin(), b.end());
    return normalise(all);
}

inline runs_t subtract(const runs_t &a, const runs_t &b)
{
    runs_t out;
    for (auto p : a) {
        long long s = p.first;
        for (auto q : b) {
            if (q.second <= s || q.first >= p.second)
                continue;
            if (q.first > s)
                out.push_back({s, q.first});
            s = std::max(s, q.second);
        }
        if (s < p.second)
            out.push_back({s, p.second});
    }
    return normalise(out);
}

inline long long trunc_div(__int128 num, __int128 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return (long long)(num / den);
}

/* Even-odd runs of the rings at row centre c. */
inline runs_t contour_runs(const std::vector<ring_t> &rings, long long c)
{
    std::vector<long long> xs;
    for (int t = 0; t < 20; t++) {
        long long y = t == 0 ? c : (t <= 10 ? c + t : c - (t - 10));
        xs.clear();
        bool vertex = false;
        for (const ring_t &r : rings)
            for (size_t i = 0; i < r.size(); i++) {
                point a = r[i], b = r[(i + 1) % r.size()];
                if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y))
                    continue;
                if (y == a.y || y == b.y) {
                    vertex = true;
                    continue;
                }
                __int128 den = (__int128)b.y - a.y;
                __int128 num = (__int128)a.x * den + ((__int128)y - a.y) * ((__int128)b.x - a.x);
                xs.push_back(trunc_div(num, den));
            }
        if (!vertex && xs.size() % 2 == 0)
            break;
    }
    std::sort(xs.begin(), xs.end());
    runs_t out;
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
        out.push_back({xs[i], xs[i + 1]});
    return normalise(out);
}

/* The lines the painter expects for inputs in paint order. */
inline std::vector<line_t> paint(const setup_st &su, int nlines, std::vector<ref_input> inputs)
{
    std::vector<line_t> out;
    const long long res = su.resolution;
    for (int k = 0; k < nlines; k++) {
        const long long c = (long long)su.y_min + k * res + res / 2;
        runs_t cur;
        if (c <= su.y_max) {
            for (const ref_input &in : inputs) {
                if (in.is_sym) {
                    long long d = c - in.row0;
                    if (d < 0 || d % res != 0)
                        continue;
                    size_t row = (size_t)(d / res);
                    if (row >= in.sym_set.size())
                        continue;
                    runs_t set, clr;
                    for (auto p : in.sym_set[row])
                        set.push_back({p.first + in.sx, p.second + in.sx});
                    for (auto p : in.sym_clear[row])
                        clr.push_back({p.first + in.sx, p.second + in.sx});
                    if (in.pol) {
                        cur = subtract(unite(cur, set), clr);
                    } else {
                        cur = subtract(unite(cur, clr), set);
                    }
                    continue;
                }
                runs_t r;
                if (in.is_rect) {
                    if (in.y < c && c <= in.y + in.h)
                        r.push_back({in.x, in.x + in.w});
                } else {
                    /* Rows of the contour's box, as for a rectangle. */
                    long long lo = LLONG_MAX, hi = LLONG_MIN;
                    for (const ring_t &ring : in.rings)
                        for (point p : ring) {
                            lo = std::min(lo, (long long)p.y);
                            hi = std::max(hi, (long long)p.y);
                        }
                    if (lo < c && c <= hi)
                        r = contour_runs(in.rings, c);
                }
                cur = in.pol ? unite(cur, r) : subtract(cur, r);
            }
        }
        runs_t clipped;
        for (auto p : cur) {
            long long s = std::max(p.first, (long long)su.x_min), e = std::min(p.second, (long long)su.x_max);
            if (s < e)
                clipped.push_back({s, e});
        }
        if (!su.positive)
            clipped = subtract(runs_t{{su.x_min, su.x_max}}, clipped);
        out.push_back({(int)c, clipped});
    }
    return out;
}

} // namespace rt

#endif
