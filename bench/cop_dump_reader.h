/* Reads the boolean driver's operand dump back into operands (benchmarks
 * and tracing tools only; the library never reads its dump).
 *
 * The dump: "n0", then per operand "P" (op 1) or "N" (op 2) and one shape
 * line: `r x1 y1 x2 y2` (rectangle by its corners), `l x1 y1 x2 y2 r S|_`
 * (line of half-width r, S for square ends), `c x y r` (circle),
 * `a xs ys xe ye xc yc r c|n` (arc stroke), or a contour "C" ... "E" of
 * polygons (`i|h nedge x y` then `e x y` / `c xe ye xc yc c|n` per edge).
 * Intersection groups ("nK", "& a b") are not read back. */

#ifndef BENCH_COP_DUMP_READER_H
#define BENCH_COP_DUMP_READER_H

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"

namespace cop_dump {

struct box {
    long long x0, y0, x1, y1;
};

struct operands {
    std::vector<cont_op> ops;
    std::vector<box> boxes;
    std::vector<mat_cont_struc *> owned;
    operands() = default;
    operands(const operands &) = delete;
    operands &operator=(const operands &) = delete;
    ~operands()
    {
        for (mat_cont_struc *c : owned)
            mat__poly_free(c);
    }
};

inline box around(long long x, long long y, long long r)
{
    return {x - r, y - r, x + r, y + r};
}

inline void widen(box *b, const box &o)
{
    b->x0 = std::min(b->x0, o.x0);
    b->y0 = std::min(b->y0, o.y0);
    b->x1 = std::max(b->x1, o.x1);
    b->y1 = std::max(b->y1, o.y1);
}

inline long long dist(long long dx, long long dy)
{
    return (long long)ceil(sqrt((double)dx * (double)dx + (double)dy * (double)dy));
}

/* One polygon of a contour: its edges from the dump lines, closed. */
inline bool read_poly(FILE *fp, int nedge, point start, mat_cont_struc **poly_p, box *b)
{
    if (mat__poly_create(nedge + 2, poly_p) != 0)
        return false;
    point at = start;
    *b = around(at.x, at.y, 0);
    char line[256];
    for (int k = 0; k < nedge; k++) {
        if (fgets(line, sizeof line, fp) == nullptr)
            return false;
        mat_cont_struc r;
        memset(&r, 0, sizeof r);
        int x, y, cx, cy;
        char cw;
        if (sscanf(line, "e %d %d", &x, &y) == 2) {
            MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
            r.e.seg.ps = at;
            r.e.seg.pe = {x, y};
            widen(b, around(x, y, 0));
        } else if (sscanf(line, "c %d %d %d %d %c", &x, &y, &cx, &cy, &cw) == 5) {
            MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_CURVE);
            r.e.curve.ps = at;
            r.e.curve.pe = {x, y};
            r.e.curve.pc = {cx, cy};
            r.e.curve.flags = cw == 'c' ? MAT_CURVE_CW_BIT : 0;
            widen(b, around(cx, cy, dist((long long)x - cx, (long long)y - cy)));
        } else {
            return false;
        }
        if (mat__poly_add_edges(poly_p, &r, 1) != 0)
            return false;
        at = {x, y};
    }
    return mat__poly_close(*poly_p) == 0;
}

/* Reads the file into *out; false on a line it cannot read (contours of
 * more than one polygon included). */
inline bool read(const char *path, operands *out)
{
    FILE *fp = fopen(path, "r");
    if (fp == nullptr)
        return false;
    char line[256];
    int op = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof line, fp) != nullptr) {
        if (strcmp(line, "n0\n") == 0)
            continue;
        if (strcmp(line, "P\n") == 0 || strcmp(line, "N\n") == 0) {
            op = line[0] == 'P' ? 1 : 2;
            continue;
        }
        cont_op c;
        memset(&c, 0, sizeof c);
        c.op = op;
        box b;
        int v[7];
        char f;
        if (op == 0) {
            ok = false;
        } else if (sscanf(line, "r %d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4) {
            c.shape.type = MAT_SHAPE_RECT;
            c.shape.s.rect.pll = {v[0], v[1]};
            c.shape.s.rect.w = v[2] - v[0];
            c.shape.s.rect.h = v[3] - v[1];
            b = {v[0], v[1], v[2], v[3]};
        } else if (sscanf(line, "l %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5) {
            const size_t n = strlen(line);
            const bool square = n >= 2 && line[n - 2] == 'S';
            c.shape.type = MAT_SHAPE_LINE;
            c.shape.s.line.seg.ps = {v[0], v[1]};
            c.shape.s.line.seg.pe = {v[2], v[3]};
            c.shape.s.line.w = MAT_W_MAKE(v[4], square ? MAT_CAP_SQUARE : MAT_CAP_ROUND);
            const long long r = square ? (long long)ceil(v[4] * M_SQRT2) : v[4];
            b = around(v[0], v[1], r);
            widen(&b, around(v[2], v[3], r));
        } else if (sscanf(line, "c %d %d %d", &v[0], &v[1], &v[2]) == 3) {
            c.shape.type = MAT_SHAPE_CIRCLE;
            c.shape.s.circle.pc = {v[0], v[1]};
            c.shape.s.circle.r = v[2];
            b = around(v[0], v[1], v[2]);
        } else if (sscanf(line, "a %d %d %d %d %d %d %d %c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &f) ==
                   8) {
            c.shape.type = MAT_SHAPE_ARC;
            c.shape.s.arc.ps = {v[0], v[1]};
            c.shape.s.arc.pe = {v[2], v[3]};
            c.shape.s.arc.pc = {v[4], v[5]};
            c.shape.s.arc.w = MAT_W_MAKE(v[6], MAT_CAP_ROUND);
            c.shape.s.arc.flags = f == 'c' ? MAT_CURVE_CW_BIT : 0;
            b = around(v[4], v[5], dist((long long)v[0] - v[4], (long long)v[1] - v[5]) + v[6]);
        } else if (strcmp(line, "C\n") == 0) {
            int nedge;
            point start;
            mat_cont_struc *poly = nullptr;
            ok = fgets(line, sizeof line, fp) != nullptr &&
                 sscanf(line, "%c %d %d %d", &f, &nedge, &start.x, &start.y) == 4 && f == 'i' &&
                 read_poly(fp, nedge, start, &poly, &b) && fgets(line, sizeof line, fp) != nullptr &&
                 strcmp(line, "E\n") == 0;
            if (poly != nullptr)
                out->owned.push_back(poly);
            c.shape.type = MAT_SHAPE_CONT;
            c.shape.s.cont = poly;
        } else {
            ok = false;
        }
        if (ok) {
            out->ops.push_back(c);
            out->boxes.push_back(b);
            op = 0;
        }
    }
    fclose(fp);
    return ok;
}

/* Keeps the operands whose boxes meet the window, in their order. */
inline void keep_window(operands *o, const box &w)
{
    size_t k = 0;
    for (size_t i = 0; i < o->ops.size(); i++) {
        const box &b = o->boxes[i];
        if (b.x1 < w.x0 || b.x0 > w.x1 || b.y1 < w.y0 || b.y0 > w.y1)
            continue;
        o->ops[k] = o->ops[i];
        o->boxes[k] = o->boxes[i];
        k++;
    }
    o->ops.resize(k);
    o->boxes.resize(k);
}

} // namespace cop_dump

#endif
