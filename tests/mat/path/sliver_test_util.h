/*
 * sliver_test_util.h -- the sliver tests' parameter records, a run of the
 * detection over owned contours and the release of its lists.
 */
#ifndef SLIVER_TEST_UTIL_H
#define SLIVER_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include <geos_c.h>

#include "mat/contour/mat_cont.h"
#include "mat/path/mat_sliver.h"
#include "tov/tov_mem.h"

namespace sliver_test {

// These helpers let a sliver test fill a contour list, run mat__sliver through SliverRun::go and
// read the status and the two result lists, with contours and lists released when the SliverRun
// leaves scope. The input record comes from params, in units of 10160 per mil, and geos_poly turns
// a point list into a GEOS polygon.
const int MIL = 10160;

/* A GEOS polygon of the points (closed here). */
inline GEOSGeometry *geos_poly(GEOSContextHandle_t h, const std::vector<point> &pts)
{
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, (unsigned)pts.size() + 1, 2);
    for (size_t i = 0; i <= pts.size(); i++) {
        // The index wraps, so with 4 points the fifth coordinate is point 0 again and the ring is
        // closed.
        const point &p = pts[i % pts.size()];
        GEOSCoordSeq_setXY_r(h, seq, (unsigned)i, p.x, p.y);
    }
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

inline std::vector<point> rect_pts(int x0, int y0, int x1, int y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

/* Frees what the host owns of a result list. */
inline void free_list(sliver_list &l)
{
    for (int i = 0; i < l.num; i++)
        if (l.arr[i].type == MAT_SHAPE_CONT)
            mat__cont_free(l.arr[i].s.cont);
    if (l.arr)
        tov__mem_free(l.arr, 1, __FILE__, __LINE__);
    if (l.gap)
        tov__mem_free(l.gap, 1, __FILE__, __LINE__);
    // Zeroing makes a second call on the same list do nothing: num is 0 and both pointers are
    // null.
    memset(&l, 0, sizeof l);
}

inline sliver_param params(int mode, int diff_net_mode, double d2s = 0.0)
{
    sliver_param p;
    memset(&p, 0, sizeof p);
    p.mode = mode;
    p.diff_net_mode = diff_net_mode;
    p.search_dist = 5 * MIL;
    p.min_perim_dist = 1;
    p.size = 20 * MIL;
    p.enlarge = 0;
    p.dist2sliver_min = d2s;
    return p;
}

struct SliverRun {
    std::vector<mat_cont_struc *> conts;
    sliver_list slivers{}, report{};
    int status = -1;
    ~SliverRun()
    {
        free_list(slivers);
        free_list(report);
        for (mat_cont_struc *c : conts)
            mat__cont_free(c);
    }
    void go(sliver_param &&p) { go(p); }
    void go(sliver_param &p)
    {
        // An empty vector may give a null data(), so an unrelated non-null address goes in with
        // the count 0.
        status = mat__sliver(conts.empty() ? (mat_cont_struc **)&slivers : conts.data(), (int)conts.size(), &p,
                             &slivers, &report);
    }
};

} // namespace sliver_test

#endif
