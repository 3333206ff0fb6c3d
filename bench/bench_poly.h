/*
 * bench_poly.h -- builds the library's polygon records from point lists for
 * the benchmarks.
 */
#ifndef BENCH_POLY_H
#define BENCH_POLY_H

#include <string.h>

#include <vector>

#include "mat/shape/mat_poly.h"

namespace bench {

/* A closed polygon of segments through the points, in their order (the
 * caller frees it with mat__poly_free). */
inline mat_cont_struc *poly_of(const std::vector<point> &v)
{
    mat_cont_struc *p = nullptr;
    mat__poly_create((int)v.size() + 2, &p);
    std::vector<mat_cont_struc> recs(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        memset(&recs[i], 0, sizeof recs[i]);
        MAT_REC_SET_TYPE(&recs[i], MAT_CONT_TYPE_SEG);
        recs[i].e.seg.ps = v[i];
        recs[i].e.seg.pe = v[(i + 1) % v.size()];
    }
    mat__poly_add_edges(&p, recs.data(), (int)recs.size());
    mat__poly_close(p);
    return p;
}

} // namespace bench

#endif
