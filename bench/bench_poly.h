/*
 * bench_poly.h -- builds the library's polygon and contour records from
 * point lists for the benchmarks, and the rings of the nesting board.
 */
#ifndef BENCH_POLY_H
#define BENCH_POLY_H

#include <math.h>
#include <string.h>

#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"

namespace bench {

/* The records of a closed ring of segments through the points. */
inline std::vector<mat_cont_struc> seg_ring(const std::vector<point> &v)
{
    std::vector<mat_cont_struc> recs(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        memset(&recs[i], 0, sizeof recs[i]);
        MAT_REC_SET_TYPE(&recs[i], MAT_CONT_TYPE_SEG);
        recs[i].e.seg.ps = v[i];
        recs[i].e.seg.pe = v[(i + 1) % v.size()];
    }
    return recs;
}

/* A closed polygon of segments through the points, in their order (the
 * caller frees it with mat__poly_free). */
inline mat_cont_struc *poly_of(const std::vector<point> &v)
{
    mat_cont_struc *p = nullptr;
    mat__poly_create((int)v.size() + 2, &p);
    std::vector<mat_cont_struc> recs = seg_ring(v);
    mat__poly_add_edges(&p, recs.data(), (int)recs.size());
    mat__poly_close(p);
    return p;
}

/* A closed polygon of the edge records, appended one at a time as a reader
 * of edges would, room for nrec records at first; nullptr when it cannot
 * be made (the caller frees it with mat__poly_free). */
inline mat_cont_struc *poly_by_edges(std::vector<mat_cont_struc> edges, int nrec)
{
    mat_cont_struc *p = nullptr;
    if (mat__poly_create(nrec, &p) != 0)
        return nullptr;
    for (mat_cont_struc &e : edges)
        mat__poly_add_edges(&p, &e, 1);
    mat__poly_close(p);
    return p;
}

/* A contour of the one polygon, which it frees; nullptr when poly is or
 * the contour cannot be made. */
inline mat_cont_struc *cont_of(mat_cont_struc *poly)
{
    mat_cont_struc *out = nullptr;
    if (poly == nullptr)
        return nullptr;
    if (mat__cont_create(2, &out) == 0)
        mat__cont_add_phys_poly(poly, &out);
    mat__poly_free(poly);
    return out;
}

/* The polygon records of a contour, in their order. */
inline std::vector<const mat_cont_struc *> polys_of(const mat_cont_struc *c)
{
    std::vector<const mat_cont_struc *> out;
    for (int i = 2; i < c[0].e.hdr.nrec;) {
        const mat_cont_struc *p = &c[i];
        if (MAT_REC_TYPE(p) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        out.push_back(p);
        i += p[0].e.poly.nedge + 2;
    }
    return out;
}

/* A ten-edge ring of radius r about (cx, cy), clockwise. */
inline std::vector<point> decagon(double cx, double cy, double r)
{
    std::vector<point> v;
    for (int k = 0; k < 10; k++) {
        const double a = -2 * M_PI * k / 10 + 0.1;
        v.push_back({(int)lround(cx + r * cos(a)), (int)lround(cy + r * sin(a))});
    }
    return v;
}

/* The n rings of the nesting benchmarks' board: the outline first, then
 * ten-edge cut-outs on a grid of 10^5-unit cells, every other one holding
 * a ten-edge island. */
inline std::vector<std::vector<point>> nest_board_rings(int n)
{
    const int cutouts = (int)ceil((n - 1) / 1.5);
    const int side = (int)ceil(sqrt((double)cutouts));
    const int size = (side + 1) * 100000;
    std::vector<std::vector<point>> rings;
    rings.push_back({{0, 0}, {0, size}, {size, size}, {size, 0}});
    for (int k = 0; (int)rings.size() < n; k++) {
        const double cx = 100000.0 * (k % side + 1), cy = 100000.0 * (k / side + 1);
        rings.push_back(decagon(cx, cy, 40000));
        if (k % 2 == 0 && (int)rings.size() < n)
            rings.push_back(decagon(cx, cy, 15000));
    }
    return rings;
}

} // namespace bench

#endif
