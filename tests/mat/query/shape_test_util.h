/*
 * shape_test_util.h -- random shapes of every kind for the intersection and
 * distance tests, and their boundaries as point chains built straight from
 * the shape definitions (not from the kernel's outlines), for the oracles.
 */
#ifndef SHAPE_TEST_UTIL_H
#define SHAPE_TEST_UTIL_H

#include <math.h>

#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_types.h"

/* A chain of points; closed chains repeat their first point at the end. */
typedef std::vector<dpt> Chain;

inline point rnd_pt(Rng &rng, long long lo, long long hi) { return point{(int)rng.range(lo, hi), (int)rng.range(lo, hi)}; }

/* An arc about pc of radius R from angle a over the signed sweep s, with
 * its ends rounded to integer points and cw set for a negative sweep. */
inline mat_curve make_curve(point pc, double R, double a, double s)
{
    mat_curve c;
    c.pc = pc;
    c.ps = point{(int)lround(pc.x + R * cos(a)), (int)lround(pc.y + R * sin(a))};
    c.pe = point{(int)lround(pc.x + R * cos(a + s)), (int)lround(pc.y + R * sin(a + s))};
    c.flags = 0;
    MAT_CURVE_SET_CW(c.flags, s < 0);
    return c;
}

/*
 * Random shapes around the origin within about `span` units.  `plain`
 * keeps stroked arcs and lines in their ordinary form (caps that do not
 * overlap, an inner radius well above zero, ends apart), which is what the
 * boundary chains below describe.
 */
struct ShapeGen {
    Rng &rng;
    long long span;
    bool plain;
    double spread = 1.0; /* positions within spread x span of the origin */

    point pt() { return rnd_pt(rng, -(long long)(span * spread), (long long)(span * spread)); }

    mat_seg seg()
    {
        mat_seg s = {pt(), pt()};
        int kind = (int)rng.range(0, 5);
        if (kind == 0)
            s.pe.x = s.ps.x; /* vertical */
        else if (kind == 1)
            s.pe.y = s.ps.y; /* horizontal */
        return s;
    }

    mat_curve curve()
    {
        double R = rng.real(span / 20.0, span / 1.5);
        double a = rng.real(-M_PI, M_PI);
        double s = rng.real(0.3, plain ? 1.5 * M_PI : 2 * M_PI) * (rng.coin() ? 1 : -1);
        return make_curve(pt(), R, a, s);
    }

    mat_line line()
    {
        mat_line l;
        l.seg = seg();
        int r = (int)rng.range(0, span / 8);
        if (!plain && rng.range(0, 9) == 0)
            l.seg.pe = l.seg.ps; /* a point axis */
        if (plain && r == 0)
            r = 1;
        l.w = MAT_W_MAKE(r, rng.coin() ? MAT_CAP_SQUARE : MAT_CAP_ROUND);
        return l;
    }

    mat_circle circle() { return mat_circle{pt(), (int)rng.range(1, span / 2)}; }
    mat_square square() { return mat_square{pt(), (int)rng.range(1, span / 2)}; }
    mat_rect rect()
    {
        return mat_rect{pt(), (int)rng.range(0, span), (int)rng.range(0, span)};
    }

    mat_arc arc()
    {
        for (;;) {
            double R = rng.real(span / 10.0, span / 1.5);
            double a = rng.real(-M_PI, M_PI);
            double s = rng.real(0.3, 1.5 * M_PI) * (rng.coin() ? 1 : -1);
            mat_curve c = make_curve(pt(), R, a, s);
            int r = (int)rng.range(1, (long long)(R / 4));
            double chord = hypot((double)c.ps.x - c.pe.x, (double)c.ps.y - c.pe.y);
            if (plain && chord < 2.0 * r + 1000)
                continue;
            mat_arc out = {c.ps, c.pe, c.pc, c.flags, MAT_W_MAKE(r, MAT_CAP_ROUND)};
            return out;
        }
    }

    /* A shape of the given kind; a CONT holds a new contour of a random
     * shape with area, which the caller frees (free_shape). */
    shape make(int kind)
    {
        shape sh;
        sh.type = kind;
        switch (kind) {
        case MAT_SHAPE_SEG:
            sh.s.seg = seg();
            break;
        case MAT_SHAPE_CURVE:
            sh.s.curve = curve();
            break;
        case MAT_SHAPE_LINE:
            sh.s.line = line();
            break;
        case MAT_SHAPE_CIRCLE:
            sh.s.circle = circle();
            break;
        case MAT_SHAPE_SQUARE:
            sh.s.square = square();
            break;
        case MAT_SHAPE_RECT:
            sh.s.rect = rect();
            break;
        case MAT_SHAPE_ARC:
            sh.s.arc = arc();
            break;
        default: {
            /* the contour of a circle, a rectangle, a stroke or a stroked arc */
            shape src;
            int pick = (int)rng.range(0, 3);
            src.type = pick == 0 ? MAT_SHAPE_CIRCLE : pick == 1 ? MAT_SHAPE_RECT : pick == 2 ? MAT_SHAPE_LINE : MAT_SHAPE_ARC;
            bool keep = plain;
            plain = true;
            if (src.type == MAT_SHAPE_CIRCLE)
                src.s.circle = circle();
            else if (src.type == MAT_SHAPE_RECT)
                src.s.rect = mat_rect{pt(), (int)rng.range(10, span), (int)rng.range(10, span)};
            else if (src.type == MAT_SHAPE_LINE) {
                src.s.line = line();
                src.s.line.w = MAT_W_MAKE(MAT_W_GET_R(src.s.line.w) + 10, MAT_CAP_ROUND);
                if (src.s.line.seg.ps.x == src.s.line.seg.pe.x && src.s.line.seg.ps.y == src.s.line.seg.pe.y)
                    src.s.line.seg.pe.x += 100;
            } else
                src.s.arc = arc();
            plain = keep;
            mat_cont_struc *c = nullptr;
            mat__cont_shape(&src, &c);
            sh.type = MAT_SHAPE_CONT;
            sh.s.cont = c;
            break;
        }
        }
        return sh;
    }
};

inline void free_shape(shape &sh)
{
    if (sh.type == MAT_SHAPE_CONT && sh.s.cont != nullptr)
        mat__cont_free(sh.s.cont);
    sh.s.cont = nullptr;
}

/* The kinds the dispatch pairs. */
static const int k_kinds[] = {MAT_SHAPE_SEG,    MAT_SHAPE_CURVE, MAT_SHAPE_LINE, MAT_SHAPE_CIRCLE,
                              MAT_SHAPE_SQUARE, MAT_SHAPE_RECT,  MAT_SHAPE_ARC,  MAT_SHAPE_CONT};

/* ---- boundaries as chains ---- */

/* Points of the arc about (cx, cy) of radius R from angle a over the
 * signed sweep s, chords of at most `sagitta` height, both ends included. */
inline void arc_chain(Chain &out, double cx, double cy, double R, double a, double s, double sagitta)
{
    double step = R > sagitta ? 2.0 * acos(1.0 - sagitta / R) : M_PI / 2;
    int n = (int)ceil(fabs(s) / step);
    if (n < 2)
        n = 2;
    for (int k = 0; k <= n; k++) {
        double t = a + s * k / n;
        out.push_back({cx + R * cos(t), cy + R * sin(t)});
    }
}

inline double curve_sweep(const mat_curve &c) { return arc_sweep(c); }

inline Chain box_chain(double x0, double y0, double x1, double y1)
{
    return Chain{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

/* The boundary of a shape as chains: segments and arcs as open chains,
 * areas as closed ones.  Stroked arcs and lines must be plain. */
inline std::vector<Chain> boundary_chains(const shape &sh, double sagitta)
{
    std::vector<Chain> out;
    switch (sh.type) {
    case MAT_SHAPE_SEG: {
        const mat_seg &s = sh.s.seg;
        out.push_back({{(double)s.ps.x, (double)s.ps.y}, {(double)s.pe.x, (double)s.pe.y}});
        break;
    }
    case MAT_SHAPE_CURVE: {
        const mat_curve &c = sh.s.curve;
        Chain ch;
        double R = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        arc_chain(ch, c.pc.x, c.pc.y, R, atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x), curve_sweep(c),
                  sagitta);
        out.push_back(ch);
        break;
    }
    case MAT_SHAPE_CIRCLE: {
        Chain ch;
        arc_chain(ch, sh.s.circle.pc.x, sh.s.circle.pc.y, sh.s.circle.r, 0, 2 * M_PI, sagitta);
        ch.back() = ch.front();
        out.push_back(ch);
        break;
    }
    case MAT_SHAPE_SQUARE: {
        const mat_square &q = sh.s.square;
        out.push_back(box_chain((double)q.pc.x - q.r, (double)q.pc.y - q.r, (double)q.pc.x + q.r, (double)q.pc.y + q.r));
        break;
    }
    case MAT_SHAPE_RECT: {
        const mat_rect &r = sh.s.rect;
        out.push_back(box_chain(r.pll.x, r.pll.y, (double)r.pll.x + r.w, (double)r.pll.y + r.h));
        break;
    }
    case MAT_SHAPE_LINE: {
        const mat_line &l = sh.s.line;
        double r = MAT_W_GET_R(l.w);
        double ax = l.seg.ps.x, ay = l.seg.ps.y, bx = l.seg.pe.x, by = l.seg.pe.y;
        double len = hypot(bx - ax, by - ay);
        if (r == 0) {
            out.push_back({{ax, ay}, {bx, by}});
            break;
        }
        if (MAT_W_GET_CAP(l.w) == MAT_CAP_SQUARE) {
            double dx = len > 0 ? (bx - ax) / len : 1, dy = len > 0 ? (by - ay) / len : 0;
            double nx = -dy, ny = dx;
            Chain ch = {{ax - dx * r + nx * r, ay - dy * r + ny * r},
                        {bx + dx * r + nx * r, by + dy * r + ny * r},
                        {bx + dx * r - nx * r, by + dy * r - ny * r},
                        {ax - dx * r - nx * r, ay - dy * r - ny * r}};
            ch.push_back(ch.front());
            out.push_back(ch);
            break;
        }
        Chain ch;
        if (len == 0) {
            arc_chain(ch, ax, ay, r, 0, 2 * M_PI, sagitta);
            ch.back() = ch.front();
            out.push_back(ch);
            break;
        }
        double a = atan2(by - ay, bx - ax);
        /* left side, the cap around the end, right side, the cap around
         * the start (counter-clockwise) */
        arc_chain(ch, bx, by, r, a - M_PI / 2, M_PI, sagitta);
        arc_chain(ch, ax, ay, r, a + M_PI / 2, M_PI, sagitta);
        ch.push_back(ch.front());
        out.push_back(ch);
        break;
    }
    case MAT_SHAPE_ARC: {
        const mat_arc &ar = sh.s.arc;
        const mat_curve c = {ar.ps, ar.pe, ar.pc, ar.flags};
        double R = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        double r = MAT_W_GET_R(ar.w);
        double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
        double s = curve_sweep(c);
        double sg = s > 0 ? 1 : -1;
        Chain ch;
        arc_chain(ch, c.pc.x, c.pc.y, R + r, a0, s, sagitta);
        /* the cap around the end, from outside to inside */
        arc_chain(ch, c.pc.x + R * cos(a0 + s), c.pc.y + R * sin(a0 + s), r, a0 + s, sg * M_PI, sagitta);
        arc_chain(ch, c.pc.x, c.pc.y, R - r, a0 + s, -s, sagitta);
        arc_chain(ch, c.pc.x + R * cos(a0), c.pc.y + R * sin(a0), r, a0 + M_PI, sg * M_PI, sagitta);
        ch.push_back(ch.front());
        out.push_back(ch);
        break;
    }
    case MAT_SHAPE_CONT: {
        const mat_cont_struc *c = sh.s.cont;
        for (const mat_cont_struc *p : polys_of(c)) {
            Chain ch = densify_sagitta(p, sagitta);
            ch.push_back(ch.front());
            out.push_back(ch);
        }
        break;
    }
    default:
        break;
    }
    return out;
}

#endif
