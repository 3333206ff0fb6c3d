/*
 * pline_test_util.h -- edge records and pline builders for the polyline
 * tests.
 */
#ifndef PLINE_TEST_UTIL_H
#define PLINE_TEST_UTIL_H

#include <string.h>

#include <vector>

#include "mat/path/mat_pline.h"

inline mat_cont_struc pt_seg(int x1, int y1, int x2, int y2)
{
    mat_cont_struc e;
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
    e.e.seg.ps = {x1, y1};
    e.e.seg.pe = {x2, y2};
    return e;
}

inline mat_cont_struc pt_arc(point ps, point pe, point pc, bool cw)
{
    mat_cont_struc e;
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
    e.e.curve.ps = ps;
    e.e.curve.pe = pe;
    e.e.curve.pc = pc;
    MAT_CURVE_SET_CW(e.e.curve.flags, cw);
    return e;
}

/* A pline of segments through the points (ids 0, 1, ...). */
inline pline pt_path(const std::vector<point> &pts)
{
    pline pl;
    mat__pline_init(&pl);
    for (size_t i = 0; i + 1 < pts.size(); i++) {
        mat_cont_struc e = pt_seg(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        mat__pline_add_edge(&pl, &e, (int)i);
    }
    return pl;
}

inline bool pt_eq(point a, point b) { return a.x == b.x && a.y == b.y; }

/* Every edge starts where the previous one ends. */
inline bool pt_continuous(const pline &pl)
{
    for (int i = 1; i < pl.num; i++)
        if (!pt_eq(pl.edge[i - 1].e.seg.pe, pl.edge[i].e.seg.ps))
            return false;
    return true;
}

#endif
