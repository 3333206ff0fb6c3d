/*
 * cont_nest_gen.h -- random nests of polygons for the nesting tests:
 * disjoint and nested islands, stars of segments or circles of arcs, up
 * to five levels deep.
 */
#ifndef CONT_NEST_GEN_H
#define CONT_NEST_GEN_H

#include <math.h>

#include <array>
#include <vector>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont_build.h"

/* A closed polygon through the points in order (clockwise: an island). */
inline mat_cont_struc *poly_of_points(const std::vector<point> &pts)
{
    std::vector<mat_cont_struc> e;
    for (size_t i = 0; i < pts.size(); i++)
        e.push_back(mat_cont_seg_rec(pts[i], pts[(i + 1) % pts.size()]));
    mat_cont_struc *p = nullptr;
    EXPECT_EQ(mat_cont_poly_of_edges(e.data(), (int)e.size(), &p), 0);
    return p;
}

/* A random island for a nest: a star of segments inside the disk
 * (cx, cy, r) and outside the disk of radius 0.7 r, or a circle of arcs. */
inline mat_cont_struc *nest_island(Rng &rng, double cx, double cy, double r)
{
    if (rng.range(0, 3) == 0) {
        const mat_circle c = {{(int)lround(cx), (int)lround(cy)}, (int)lround(r * rng.real(0.85, 1.0))};
        mat_cont_struc *p = nullptr;
        EXPECT_EQ(mat__cont_circle(&c, &p), 0);
        return p;
    }
    const int n = (int)rng.range(8, 20);
    std::vector<point> pts;
    const double a0 = rng.real(0, 2 * M_PI);
    for (int k = 0; k < n; k++) {
        const double a = a0 - 2 * M_PI * k / n, rr = r * rng.real(0.85, 1.0);
        pts.push_back({(int)lround(cx + rr * cos(a)), (int)lround(cy + rr * sin(a))});
    }
    return poly_of_points(pts);
}

/* A nest of disjoint and nested islands: each island may hold up to three
 * children in disjoint disks inside 0.7 of its radius. */
inline void grow_nest(Rng &rng, double cx, double cy, double r, int depth, std::vector<mat_cont_struc *> *out)
{
    out->push_back(nest_island(rng, cx, cy, r));
    if (depth == 4)
        return;
    const int kids = (int)rng.range(0, 3);
    std::vector<std::array<double, 3>> placed;
    for (int k = 0, tries = 0; k < kids && tries < 20; tries++) {
        const double kr = 0.7 * r * rng.real(0.2, 0.45);
        const double a = rng.real(0, 2 * M_PI), d = rng.real(0, 0.7 * r - kr);
        const double kx = cx + d * cos(a), ky = cy + d * sin(a);
        bool free = true;
        for (auto &q : placed)
            free = free && hypot(kx - q[0], ky - q[1]) > kr + q[2] + 100;
        if (!free)
            continue;
        placed.push_back({kx, ky, kr});
        grow_nest(rng, kx, ky, kr, depth + 1, out);
        k++;
    }
}

#endif
