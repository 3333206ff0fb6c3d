/*
 * board_layer.h -- a seeded generator of board-like copper layers for the
 * benchmarks of the boolean engine and its peers, with a neutral text
 * format, native operands for the engine and flattened rings for the
 * peers.
 *
 * Units are 1/10,160,000 inch (400,000 to the millimetre).  A layer of N
 * features lies on a board of side min(600 mm, 2 sqrt(N) mm):
 *   - about 63 % pads: round pads and vias of 0.5-2 mm, and rectangular
 *     pads in rows of two-row and four-side parts at 1.27 mm pitch (some as
 *     wide as the pitch, so that neighbours touch; 5 % of the parts turned
 *     by 45 degrees);
 *   - about 34 % traces of up to 6 segments on the 0.127 mm grid at 0, 45
 *     and 90 degrees, 0.1-0.5 mm wide, from pad or via centre to pad or via
 *     centre (fan-outs run parallel out of the parts' rows; links are free
 *     to cross copper);
 *   - about 3 % arc tracks (radius 1-5 mm, sweep 45, 90 or 180 degrees,
 *     round ends) starting on pad centres.
 * So the layers carry the degeneracies of real data: traces ending on pad
 * centres, touching pads, collinear overlapping strokes.
 *
 * A plane is a board rectangle and M clearance holes: rows of 1.8-2.2 mm
 * holes at 2.54 mm pitch, rows of 0.9-1.5 mm holes at 1.27 mm pitch (that
 * overlap or exactly touch), BGA fields and single via clearances.
 *
 * Text format, one record a line (integers in units, angles in degrees):
 *   C x y d                 round pad (diameter)
 *   R x y w h rot           rectangular pad centred at (x, y)
 *   T w n x1 y1 ... xn yn   trace of width w through n points
 *   A w cx cy r a0 sweep    arc track
 *   P x0 y0 x1 y1           plane
 *   H x y d                 clearance hole
 */
#ifndef BENCH_BOARD_LAYER_H
#define BENCH_BOARD_LAYER_H

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"

namespace board {

const long long MM = 400000;
const long long GRID = 50800; /* 0.127 mm */
const long long PITCH = 508000; /* 1.27 mm */

enum kind { PAD_ROUND, PAD_RECT, TRACE, ARC, PLANE, HOLE };

struct feature {
    kind k;
    long long x = 0, y = 0;    /* centre (pads, holes, arc centre) */
    long long d = 0;           /* diameter (round pad, hole) */
    long long w = 0, h = 0;    /* rectangle size; trace and arc width in w */
    int rot = 0;               /* rectangle turn in degrees (0 or 45) */
    std::vector<long long> pts; /* trace points x1 y1 ... */
    long long r = 0;           /* arc radius */
    int a0 = 0, sweep = 0;     /* arc start and sweep in degrees */
    long long x1 = 0, y1 = 0;  /* plane corner (x, y is the other) */
};

struct layer {
    long long side = 0;
    std::vector<feature> f;
};

inline long long snap(long long v, long long g) { return (long long)llround((double)v / g) * g; }

/* ---- generation ---- */

inline layer generate(int n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    layer L;
    const double side_mm = std::min(600.0, 2.0 * sqrt((double)n));
    L.side = (long long)(side_mm * MM);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int k) { return (int)(rng() % (unsigned)k); };
    const long long margin = 5 * MM;
    auto pos = [&]() { return snap((long long)uni((double)margin, (double)(L.side - margin)), GRID); };

    const int n_pads = (int)(0.63 * n), n_traces = (int)(0.34 * n);
    const int n_arcs = std::max(1, n - n_pads - n_traces);
    std::vector<std::pair<long long, long long>> centres; /* pad and via centres */

    /* parts: rows of rectangular pads (about 40 % of the pads) */
    int pads = 0;
    const int rect_target = (int)(0.4 * n_pads);
    while (pads < rect_target) {
        const long long cx = pos(), cy = pos();
        const bool four_side = pick(3) == 0;
        const int per_row = 4 + pick(12);
        const bool touching = pick(4) == 0;
        const bool turned = pick(20) == 0;
        const long long pw = touching ? PITCH : (long long)(0.6 * MM), ph = (long long)(1.5 * MM);
        const long long span = (per_row - 1) * PITCH;
        const long long gap = (long long)(3 * MM) + span / 2;
        const int sides = four_side ? 4 : 2;
        for (int s = 0; s < sides && pads < rect_target; s++) {
            for (int i = 0; i < per_row && pads < rect_target; i++) {
                long long along = -span / 2 + i * PITCH;
                long long px, py, w, h;
                if (s < 2) { /* rows above and below */
                    px = along;
                    py = s == 0 ? gap : -gap;
                    w = pw;
                    h = ph;
                } else {
                    px = s == 2 ? gap : -gap;
                    py = along;
                    w = ph;
                    h = pw;
                }
                feature p;
                p.k = PAD_RECT;
                if (turned) { /* the part turned by 45 degrees about its centre */
                    const double c = sqrt(0.5);
                    const double rx = (px - py) * c, ry = (px + py) * c;
                    px = (long long)llround(rx);
                    py = (long long)llround(ry);
                    p.rot = 45;
                }
                p.x = cx + px;
                p.y = cy + py;
                p.w = w;
                p.h = h;
                L.f.push_back(p);
                centres.push_back({p.x, p.y});
                pads++;
                /* fan-out: a short parallel trace out of the row to a via */
                if (!turned && pick(2) == 0 && (int)L.f.size() < n) {
                    feature t;
                    t.k = TRACE;
                    t.w = (long long)(uni(0.1, 0.3) * MM);
                    const long long out = (long long)(uni(1.0, 3.0) * MM) / GRID * GRID;
                    long long ex = p.x, ey = p.y;
                    if (s == 0)
                        ey += out + h / 2;
                    else if (s == 1)
                        ey -= out + h / 2;
                    else if (s == 2)
                        ex += out + w / 2;
                    else
                        ex -= out + w / 2;
                    t.pts = {p.x, p.y, ex, ey};
                    L.f.push_back(t);
                    feature v;
                    v.k = PAD_ROUND;
                    v.x = ex;
                    v.y = ey;
                    v.d = (long long)(0.6 * MM);
                    L.f.push_back(v);
                    centres.push_back({ex, ey});
                    pads++;
                }
            }
        }
    }
    /* round pads and vias */
    while (pads < n_pads) {
        feature p;
        p.k = PAD_ROUND;
        p.x = pos();
        p.y = pos();
        p.d = (long long)(uni(0.5, 2.0) * MM);
        L.f.push_back(p);
        centres.push_back({p.x, p.y});
        pads++;
    }
    /* traces between pad centres, 0/45/90 degrees, up to 6 segments */
    int traces = 0;
    for (const auto &f : L.f)
        traces += f.k == TRACE;
    while (traces < n_traces) {
        const auto a = centres[pick((int)centres.size())];
        /* the second end among a few candidates, the nearest */
        auto b = centres[pick((int)centres.size())];
        for (int k = 0; k < 6; k++) {
            const auto c = centres[pick((int)centres.size())];
            if (llabs(c.first - a.first) + llabs(c.second - a.second) <
                    llabs(b.first - a.first) + llabs(b.second - a.second) &&
                (c.first != a.first || c.second != a.second))
                b = c;
        }
        if (a == b)
            continue;
        feature t;
        t.k = TRACE;
        t.w = snap((long long)(uni(0.1, 0.5) * MM), 1000);
        long long x = a.first, y = a.second;
        t.pts = {x, y};
        const int segs = 1 + pick(6);
        for (int s = 0; s < segs - 1; s++) {
            /* a jog: part of the way, axis-parallel or diagonal */
            const long long dx = b.first - x, dy = b.second - y;
            const long long step = snap((long long)(uni(0.2, 0.6) * std::max(llabs(dx), llabs(dy))), GRID);
            if (step == 0)
                break;
            const int dir = pick(3);
            if (dir == 0)
                x += dx > 0 ? step : -step;
            else if (dir == 1)
                y += dy > 0 ? step : -step;
            else {
                x += dx > 0 ? step : -step;
                y += dy > 0 ? step : -step;
            }
            t.pts.push_back(x);
            t.pts.push_back(y);
        }
        /* the last two segments: diagonal then straight to b */
        const long long dx = b.first - x, dy = b.second - y;
        const long long dd = std::min(llabs(dx), llabs(dy));
        if (dd > 0) {
            x += dx > 0 ? dd : -dd;
            y += dy > 0 ? dd : -dd;
            t.pts.push_back(x);
            t.pts.push_back(y);
        }
        if (x != b.first || y != b.second) {
            t.pts.push_back(b.first);
            t.pts.push_back(b.second);
        }
        L.f.push_back(t);
        traces++;
    }
    /* arc tracks from pad centres */
    for (int i = 0; i < n_arcs; i++) {
        const auto a = centres[pick((int)centres.size())];
        feature c;
        c.k = ARC;
        c.w = snap((long long)(uni(0.1, 0.5) * MM), 1000);
        c.r = snap((long long)(uni(1.0, 5.0) * MM), GRID);
        c.a0 = 45 * pick(8);
        const int sw[3] = {45, 90, 180};
        c.sweep = sw[pick(3)] * (pick(2) ? 1 : -1);
        /* the centre so that the arc starts on the pad centre */
        const double t = c.a0 * M_PI / 180.0;
        c.x = a.first - (long long)llround(c.r * cos(t));
        c.y = a.second - (long long)llround(c.r * sin(t));
        L.f.push_back(c);
    }
    if ((int)L.f.size() > n)
        L.f.resize(n);
    return L;
}

/* A plane of the board's size with m clearance holes. */
inline layer generate_plane(long long side, int m, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    layer L;
    L.side = side;
    feature p;
    p.k = PLANE;
    p.x = 0;
    p.y = 0;
    p.x1 = side;
    p.y1 = side;
    L.f.push_back(p);
    const long long margin = 5 * MM;
    /* Room for the longest row (19 holes at 2.54 mm) right of and above
     * the start, so that every hole lies on the plane. */
    const long long reach = std::max(margin + GRID, side - margin - 50 * MM);
    auto pos = [&]() { return snap((long long)uni((double)margin, (double)reach), GRID); };
    int holes = 0;
    while (holes < m) {
        const int kind_ = (int)(rng() % 4);
        const long long x0 = pos(), y0 = pos();
        auto hole = [&](long long x, long long y, long long d) {
            if (holes >= m)
                return;
            feature h;
            h.k = HOLE;
            h.x = x;
            h.y = y;
            h.d = d;
            L.f.push_back(h);
            holes++;
        };
        if (kind_ == 0) { /* row at 2.54 mm */
            const long long d = (long long)(uni(1.8, 2.2) * MM);
            const int n = 4 + (int)(rng() % 16);
            for (int i = 0; i < n; i++)
                hole(x0 + i * 2 * PITCH, y0, d);
        } else if (kind_ == 1) { /* row at 1.27 mm, touching or overlapping */
            const long long d = rng() % 3 == 0 ? PITCH : (long long)(uni(0.9, 1.5) * MM);
            const int n = 4 + (int)(rng() % 16);
            for (int i = 0; i < n; i++)
                hole(x0, y0 + i * PITCH, d);
        } else if (kind_ == 2) { /* BGA field */
            const long long pitch = rng() % 2 ? (long long)(1.0 * MM) : (long long)(0.8 * MM);
            const int n = 4 + (int)(rng() % 12);
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++)
                    hole(x0 + i * pitch, y0 + j * pitch, (long long)(0.5 * MM));
        } else {
            hole(x0, y0, (long long)(uni(0.5, 1.0) * MM));
        }
    }
    return L;
}

/* ---- text format ---- */

/* The plane with m holes that the plane benchmarks share: its side grows
 * with the square root of m up to 600 mm; made once per m. */
inline const layer &plane_with_holes(int m)
{
    static std::map<int, layer> cache;
    auto it = cache.find(m);
    if (it == cache.end()) {
        const long long side = (long long)(std::min(600.0, 2.0 * sqrt(3.0 * m)) * MM);
        it = cache.emplace(m, generate_plane(side, m, 4048 + m)).first;
    }
    return it->second;
}

/* The layer of n features that the layer benchmarks share; made once per n. */
inline const layer &cached_layer(int n)
{
    static std::map<int, layer> cache;
    auto it = cache.find(n);
    if (it == cache.end())
        it = cache.emplace(n, generate(n, 2024 + n)).first;
    return it->second;
}

inline bool write(const layer &L, const char *path)
{
    FILE *fp = fopen(path, "w");
    if (fp == nullptr)
        return false;
    for (const auto &f : L.f) {
        switch (f.k) {
        case PAD_ROUND:
            fprintf(fp, "C %lld %lld %lld\n", f.x, f.y, f.d);
            break;
        case PAD_RECT:
            fprintf(fp, "R %lld %lld %lld %lld %d\n", f.x, f.y, f.w, f.h, f.rot);
            break;
        case TRACE:
            fprintf(fp, "T %lld %d", f.w, (int)f.pts.size() / 2);
            for (long long v : f.pts)
                fprintf(fp, " %lld", v);
            fprintf(fp, "\n");
            break;
        case ARC:
            fprintf(fp, "A %lld %lld %lld %lld %d %d\n", f.w, f.x, f.y, f.r, f.a0, f.sweep);
            break;
        case PLANE:
            fprintf(fp, "P %lld %lld %lld %lld\n", f.x, f.y, f.x1, f.y1);
            break;
        case HOLE:
            fprintf(fp, "H %lld %lld %lld\n", f.x, f.y, f.d);
            break;
        }
    }
    return fclose(fp) == 0;
}

inline bool read(layer *L, const char *path)
{
    FILE *fp = fopen(path, "r");
    if (fp == nullptr)
        return false;
    L->f.clear();
    char tag[4];
    bool ok = true;
    while (ok && fscanf(fp, "%3s", tag) == 1) {
        feature f;
        switch (tag[0]) {
        case 'C':
            f.k = PAD_ROUND;
            ok = fscanf(fp, "%lld %lld %lld", &f.x, &f.y, &f.d) == 3;
            break;
        case 'R':
            f.k = PAD_RECT;
            ok = fscanf(fp, "%lld %lld %lld %lld %d", &f.x, &f.y, &f.w, &f.h, &f.rot) == 5;
            break;
        case 'T': {
            f.k = TRACE;
            int n = 0;
            ok = fscanf(fp, "%lld %d", &f.w, &n) == 2 && n >= 0 && n < 1000000;
            for (int i = 0; ok && i < 2 * n; i++) {
                long long v;
                ok = fscanf(fp, "%lld", &v) == 1;
                f.pts.push_back(v);
            }
            break;
        }
        case 'A':
            f.k = ARC;
            ok = fscanf(fp, "%lld %lld %lld %lld %d %d", &f.w, &f.x, &f.y, &f.r, &f.a0, &f.sweep) == 6;
            break;
        case 'P':
            f.k = PLANE;
            ok = fscanf(fp, "%lld %lld %lld %lld", &f.x, &f.y, &f.x1, &f.y1) == 4;
            break;
        case 'H':
            f.k = HOLE;
            ok = fscanf(fp, "%lld %lld %lld", &f.x, &f.y, &f.d) == 3;
            break;
        default:
            ok = false;
        }
        if (ok)
            L->f.push_back(f);
    }
    fclose(fp);
    return ok;
}

/* ---- native operands for the engine ---- */

/* The arc track's ends. */
inline void arc_ends(const feature &f, point *ps, point *pe)
{
    const double a = f.a0 * M_PI / 180.0, b = (f.a0 + f.sweep) * M_PI / 180.0;
    ps->x = (int)(f.x + llround(f.r * cos(a)));
    ps->y = (int)(f.y + llround(f.r * sin(a)));
    pe->x = (int)(f.x + llround(f.r * cos(b)));
    pe->y = (int)(f.y + llround(f.r * sin(b)));
}

/* The corners of a rectangular pad (turned when rot is 45), clockwise. */
inline std::vector<point> rect_corners(const feature &f)
{
    const double hw = f.w / 2.0, hh = f.h / 2.0;
    const double c = f.rot ? sqrt(0.5) : 1.0, s = f.rot ? sqrt(0.5) : 0.0;
    const double xs[4] = {-hw, -hw, hw, hw}, ys[4] = {-hh, hh, hh, -hh};
    std::vector<point> out;
    for (int i = 0; i < 4; i++)
        out.push_back({(int)(f.x + llround(xs[i] * c - ys[i] * s)), (int)(f.y + llround(xs[i] * s + ys[i] * c))});
    return out;
}

/* Every feature as engine operands with op 1 (a trace gives one round-cap
 * LINE per segment, a turned pad a 4-edge polygon kept in *owned). */
inline std::vector<cont_op> native_operands(const layer &L, std::vector<mat_cont_struc *> *owned)
{
    std::vector<cont_op> out;
    for (const auto &f : L.f) {
        cont_op c;
        memset(&c, 0, sizeof c);
        c.op = 1;
        switch (f.k) {
        case PAD_ROUND:
        case HOLE:
            c.shape.type = MAT_SHAPE_CIRCLE;
            c.shape.s.circle.pc = {(int)f.x, (int)f.y};
            c.shape.s.circle.r = (int)(f.d / 2);
            out.push_back(c);
            break;
        case PAD_RECT:
            if (f.rot == 0) {
                c.shape.type = MAT_SHAPE_RECT;
                c.shape.s.rect.pll = {(int)(f.x - f.w / 2), (int)(f.y - f.h / 2)};
                c.shape.s.rect.w = (int)f.w;
                c.shape.s.rect.h = (int)f.h;
            } else {
                mat_cont_struc *poly = nullptr;
                if (mat__poly_create(6, &poly) != 0)
                    break;
                for (const point &p : rect_corners(f)) {
                    mat_cont_struc r;
                    memset(&r, 0, sizeof r);
                    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
                    r.e.seg.ps = p;
                    r.e.seg.pe = p;
                    mat__poly_add_edges(&poly, &r, 1);
                }
                mat__poly_close(poly);
                owned->push_back(poly);
                c.shape.type = MAT_SHAPE_CONT;
                c.shape.s.cont = poly;
            }
            out.push_back(c);
            break;
        case TRACE:
            for (size_t i = 0; i + 3 < f.pts.size(); i += 2) {
                c.shape.type = MAT_SHAPE_LINE;
                c.shape.s.line.seg.ps = {(int)f.pts[i], (int)f.pts[i + 1]};
                c.shape.s.line.seg.pe = {(int)f.pts[i + 2], (int)f.pts[i + 3]};
                c.shape.s.line.w = MAT_W_MAKE((int)(f.w / 2), MAT_CAP_ROUND);
                out.push_back(c);
            }
            break;
        case ARC: {
            c.shape.type = MAT_SHAPE_ARC;
            arc_ends(f, &c.shape.s.arc.ps, &c.shape.s.arc.pe);
            c.shape.s.arc.pc = {(int)f.x, (int)f.y};
            c.shape.s.arc.flags = f.sweep < 0 ? MAT_CURVE_CW_BIT : 0;
            c.shape.s.arc.w = MAT_W_MAKE((int)(f.w / 2), MAT_CAP_ROUND);
            out.push_back(c);
            break;
        }
        case PLANE:
            c.shape.type = MAT_SHAPE_RECT;
            c.shape.s.rect.pll = {(int)f.x, (int)f.y};
            c.shape.s.rect.w = (int)(f.x1 - f.x);
            c.shape.s.rect.h = (int)(f.y1 - f.y);
            out.push_back(c);
            break;
        }
    }
    return out;
}

/* ---- flattened rings for the peers ---- */

struct xy {
    double x, y;
};
typedef std::vector<xy> ring;

/* Chords of an arc of radius r and sweep s (radians) with at most sag
 * (20) units of sagitta. */
inline int chords(double r, double s, double sag = 20.0)
{
    if (r <= sag)
        return std::max(1, (int)ceil(fabs(s) / (M_PI / 2)));
    const double step = 2.0 * acos(1.0 - sag / r);
    return std::max(1, (int)ceil(fabs(s) / step));
}

/* Points of an arc about (cx, cy) from angle a over sweep s, the first
 * included, the last excluded (at least `least` chords). */
inline void arc_points(ring *out, double cx, double cy, double r, double a, double s, double sag = 20.0, int least = 1)
{
    const int n = std::max(least, chords(r, s, sag));
    for (int i = 0; i < n; i++) {
        const double t = a + s * i / n;
        out->push_back({cx + r * cos(t), cy + r * sin(t)});
    }
}

/* The radius, start angle and sweep (radians, below 0 clockwise) of the
 * arc from ps to pe about pc. */
struct arc_span {
    double r, a0, sweep;
};

inline arc_span span_of(point ps, point pe, point pc, bool cw)
{
    arc_span g;
    g.r = hypot((double)ps.x - pc.x, (double)ps.y - pc.y);
    g.a0 = atan2((double)ps.y - pc.y, (double)ps.x - pc.x);
    g.sweep = atan2((double)pe.y - pc.y, (double)pe.x - pc.x) - g.a0;
    if (cw) {
        while (g.sweep >= 0)
            g.sweep -= 2 * M_PI;
    } else {
        while (g.sweep <= 0)
            g.sweep += 2 * M_PI;
    }
    return g;
}

/* One ring of a result contour as points, arcs as chords of at most sag
 * units of sagitta, at least `least` an arc (by default 1 unit and two). */
inline ring ring_of(const mat_cont_struc *poly, double sag = 1.0, int least = 2)
{
    ring r;
    for (int k = 0; k < poly[0].e.poly.nedge; k++) {
        const mat_cont_struc *e = &poly[k + 2];
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
            const point pc = e->e.curve.pc;
            const arc_span g = span_of(e->e.curve.ps, e->e.curve.pe, pc, MAT_CURVE_GET_CW(e->e.curve.flags));
            arc_points(&r, pc.x, pc.y, g.r, g.a0, g.sweep, sag, least);
        } else {
            r.push_back({(double)e->e.seg.ps.x, (double)e->e.seg.ps.y});
        }
    }
    return r;
}

inline ring circle_ring(double cx, double cy, double r, double sag = 20.0)
{
    ring out;
    const int n = std::max(8, chords(r, 2 * M_PI, sag));
    for (int i = 0; i < n; i++)
        out.push_back({cx + r * cos(2 * M_PI * i / n), cy + r * sin(2 * M_PI * i / n)});
    return out;
}

/* A stadium around segment a-b of half width h, counter-clockwise.  Each
 * half circle keeps its last point: the next one starts about the other
 * centre, and without it the straight side would run from that point's
 * neighbour, cutting a long sliver (4 sagittas wide at one end) off every
 * trace. */
inline ring stadium(xy a, xy b, double h, double sag = 20.0)
{
    const double d = atan2(b.y - a.y, b.x - a.x);
    ring out;
    arc_points(&out, b.x, b.y, h, d - M_PI / 2, M_PI, sag);
    out.push_back({b.x + h * cos(d + M_PI / 2), b.y + h * sin(d + M_PI / 2)});
    arc_points(&out, a.x, a.y, h, d + M_PI / 2, M_PI, sag);
    out.push_back({a.x + h * cos(d + 3 * M_PI / 2), a.y + h * sin(d + 3 * M_PI / 2)});
    return out;
}

/* Every feature as counter-clockwise rings (a trace one stadium per
 * segment), arcs as chords of at most sag units of sagitta; holes of a
 * plane layer come as their own rings too. */
inline std::vector<ring> flattened(const layer &L, double sag = 20.0)
{
    std::vector<ring> out;
    for (const auto &f : L.f) {
        switch (f.k) {
        case PAD_ROUND:
        case HOLE:
            out.push_back(circle_ring((double)f.x, (double)f.y, f.d / 2.0, sag));
            break;
        case PAD_RECT: {
            ring r;
            const auto c = rect_corners(f);
            for (int i = 3; i >= 0; i--)
                r.push_back({(double)c[i].x, (double)c[i].y});
            out.push_back(r);
            break;
        }
        case TRACE:
            for (size_t i = 0; i + 3 < f.pts.size(); i += 2)
                out.push_back(stadium({(double)f.pts[i], (double)f.pts[i + 1]},
                                      {(double)f.pts[i + 2], (double)f.pts[i + 3]}, f.w / 2.0, sag));
            break;
        case ARC: {
            const double h = f.w / 2.0, a = f.a0 * M_PI / 180.0, s = f.sweep * M_PI / 180.0;
            const double lo = s > 0 ? a : a + s, sw = fabs(s);
            ring r;
            arc_points(&r, (double)f.x, (double)f.y, (double)f.r + h, lo, sw, sag);
            arc_points(&r, f.x + f.r * cos(lo + sw), f.y + f.r * sin(lo + sw), h, lo + sw, M_PI, sag);
            arc_points(&r, (double)f.x, (double)f.y, std::max(1.0, (double)f.r - h), lo + sw, -sw, sag);
            arc_points(&r, f.x + f.r * cos(lo), f.y + f.r * sin(lo), h, lo + M_PI, M_PI, sag);
            out.push_back(r);
            break;
        }
        case PLANE:
            out.push_back({{(double)f.x, (double)f.y},
                           {(double)f.x1, (double)f.y},
                           {(double)f.x1, (double)f.y1},
                           {(double)f.x, (double)f.y1}});
            break;
        }
    }
    return out;
}

/* ---- ring edges of the engine's union of a layer ---- */

/* The rings of the engine's union of cached_layer(n), each a run of SEG
 * and CURVE records in ring order; made once per n (empty when the union
 * fails). */
inline const std::vector<std::vector<mat_cont_struc>> &union_ring_edges(int n)
{
    static std::map<int, std::vector<std::vector<mat_cont_struc>>> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    std::vector<std::vector<mat_cont_struc>> rings;
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = native_operands(cached_layer(n), &owned);
    mat_cont_struc *u = nullptr;
    if (mat__cop_do(ops.data(), (int)ops.size(), &u, nullptr) == 0 && u != nullptr) {
        const int nrec = u[0].e.hdr.nrec;
        for (int i = 2; i < nrec;) {
            const int nedge = u[i].e.poly.nedge;
            std::vector<mat_cont_struc> ring;
            for (int k = 0; k < nedge; k++) {
                const mat_cont_struc &e = u[i + 2 + k];
                if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_SEG || MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE)
                    ring.push_back(e);
            }
            if (!ring.empty())
                rings.push_back(ring);
            i += nedge + 2;
        }
        mat__cont_free(u);
    }
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    return cache.emplace(n, rings).first->second;
}

/* Copies of the rings of union_ring_edges(n), laid side by side on a grid
 * of board-sized tiles, until about `edges` edges (at least one ring). */
inline std::vector<std::vector<mat_cont_struc>> tiled_ring_edges(int n, long long edges)
{
    const auto &rings = union_ring_edges(n);
    std::vector<std::vector<mat_cont_struc>> out;
    long long per_tile = 0;
    for (const auto &r : rings)
        per_tile += (long long)r.size();
    if (per_tile == 0)
        return out;
    const long long tiles = std::max(1LL, (edges + per_tile - 1) / per_tile);
    const long long cols = (long long)ceil(sqrt((double)tiles));
    const long long pitch = cached_layer(n).side + MM;
    long long made = 0;
    for (long long t = 0; t < tiles && made < edges; t++) {
        const int dx = (int)((t % cols) * pitch), dy = (int)((t / cols) * pitch);
        for (const auto &r : rings) {
            if (made >= edges)
                break;
            std::vector<mat_cont_struc> moved = r;
            for (mat_cont_struc &e : moved) {
                e.e.seg.ps.x += dx;
                e.e.seg.ps.y += dy;
                e.e.seg.pe.x += dx;
                e.e.seg.pe.y += dy;
                if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE) {
                    e.e.curve.pc.x += dx;
                    e.e.curve.pc.y += dy;
                }
            }
            made += (long long)moved.size();
            out.push_back(std::move(moved));
        }
    }
    return out;
}

} // namespace board

#endif
