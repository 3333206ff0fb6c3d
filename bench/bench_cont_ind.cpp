/*
 * Subtracting small shapes one by one from a plane with many holes, and
 * enlarging a board contour.
 *
 * BM_SubtractIndexed/<holes>: a square plane (one island) with 10^3, 10^4
 * or 10^5 square holes of side 20,000 on a grid of pitch 200,000 (the
 * plane grows with the count, so the density stays the same); 10^4 random
 * circles and stroked lines (sizes 10,000 to 60,000) subtracted one by one
 * through the indexed operations in the boolean engine's pattern (touch
 * test and resize, new hole, cut of the main island, union with touched
 * holes).  Time per shape; counters: reallocations of the contour array
 * (the pointer moved by an append, growth "needed + 100 records").
 *
 * BM_SubtractGeos/<holes>: the peer, GEOSDifference_r of the plane with
 * each shape in turn (10^3 and 10^4 holes, 200 shapes; time per shape).
 *
 * BM_EnlargeOurs/<sign>, BM_EnlargeGeos/<sign>: a board contour (one
 * island, 10^4 square holes) enlarged by +10^4 (sign 1) or -10^4 (sign 0):
 * mat__cont_enlarge against GEOSBufferWithStyle_r with round joins on the
 * same polygon.
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_ind.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"

namespace {

const int PITCH = 200000, HOLE = 20000;

int grid_side(int holes)
{
    // Rounded up so that all holes fit: 1000 gives 32, as 31 * 31 = 961 is too few.
    return (int)ceil(sqrt((double)holes));
}

mat_cont_struc *plane(int holes)
{
    int per_row = grid_side(holes);
    // One pitch more than the holes need, which leaves a solid border. With 1000 holes the side is
    // 33 * 200000 = 6,600,000, and the last column ends at 6,420,000.
    int side = PITCH * (per_row + 1);
    mat_cont_struc *c = nullptr, *p = nullptr;
    mat__cont_create(2, &c);
    mat__cont_limits2poly(0, 0, side, side, &p);
    mat__cont_add_phys_poly(p, &c);
    mat__cont_free(p);
    for (int k = 0; k < holes; k++) {
        int x = PITCH * (1 + k % per_row), y = PITCH * (1 + k / per_row);
        mat__cont_limits2poly(x, y, x + HOLE, y + HOLE, &p);
        // The rectangle comes in the direction of an island, as used for the plane itself.
        // Reversing it makes it a hole.
        mat__poly_change_dir(p);
        mat__cont_add_phys_poly(p, &c);
        mat__cont_free(p);
    }
    // Must follow the last added polygon: the indexed operations start from an ordered contour.
    mat__cont_make_inh(&c);
    return c;
}

std::vector<shape> shapes(int holes, int n, unsigned seed)
{
    // Shapes are drawn strictly one after another, so for the same seed and hole count a shorter
    // list is the beginning of a longer one. The GEOS peer therefore gets the first 200 shapes of
    // the indexed run.
    std::mt19937 g(seed);
    int side = PITCH * (grid_side(holes) + 1);
    std::uniform_int_distribution<int> pos(0, side), size(5000, 30000), d(-40000, 40000);
    std::vector<shape> out((size_t)n);
    for (int k = 0; k < n; k++) {
        shape &s = out[(size_t)k];
        memset(&s, 0, sizeof s);
        // Positions cover the whole plane including its border, so some shapes stick out and cut
        // the outline.
        int x = pos(g), y = pos(g);
        if (k % 2) {
            s.type = MAT_SHAPE_CIRCLE;
            s.s.circle = {{x, y}, size(g)};
        } else {
            s.type = MAT_SHAPE_LINE;
            s.s.line.seg = {{x, y}, {x + d(g), y + d(g) + 1}};
            s.s.line.w = MAT_W_MAKE(size(g) / 3, MAT_CAP_ROUND);
        }
    }
    return out;
}

shape cont_shape(mat_cont_struc *c)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    // The shape only borrows the contour, which must live as long as the shape is in use.
    s.s.cont = c;
    return s;
}

/* One shape in the engine's pattern; the contour stays indexed here (the
 * shapes are small against the plane). */
void subtract(mat_cont_struc **c, const shape &s, ind_list *tl, mat_cont_struc **add)
{
    shape w = s;
    int outside = 0;
    // Works on the copy w, since the call may resize the shape. It fills tl with the record
    // indices of the touched polygons, where index 2 is the main island.
    if (mat__cont_ind_adjust_shape(*c, &w, tl, &outside) != 0)
        return;
    // No outline is touched, so the shape is either off the plane, with nothing to remove, or
    // wholly within solid area, where it becomes a new hole.
    if (tl->num == 0) {
        if (!outside)
            mat__cont_ind_add_hole(c, &w, add);
        return;
    }
    // Only the outer outline is crossed. There is no hole to merge with, so the union can be
    // skipped.
    if (tl->num == 1 && tl->ind[0] == 2) {
        mat__cont_ind_cut_island(c, &w, add);
        return;
    }
    // Relies on the island being last in the list. For the indices 40, 18, 2 crossed is true and
    // nh is 2, so ops gets three entries: the shape and two holes.
    bool crossed = tl->ind[tl->num - 1] == 2;
    int nh = tl->num - (crossed ? 1 : 0);
    std::vector<cont_op> ops((size_t)nh + 1);
    memset(ops.data(), 0, ops.size() * sizeof(cont_op));
    ops[0].shape = w;
    ops[0].op = 1;
    std::vector<mat_cont_struc *> copies;
    for (int k = 0; k < nh; k++) {
        mat_cont_struc *copy = nullptr;
        mat__cont_dup(&(*c)[tl->ind[k]], &copy);
        // A hole runs against the direction of an island, so its copy is reversed to count as
        // filled area in the union.
        mat__poly_change_dir(copy);
        // The entries in ops point to these copies, so they are freed only after the boolean
        // operation has run.
        copies.push_back(copy);
        ops[(size_t)k + 1].shape = cont_shape(copy);
        ops[(size_t)k + 1].op = 1;
    }
    mat_cont_struc *uni = nullptr;
    int st = mat__cop_do(ops.data(), nh + 1, &uni, nullptr);
    for (auto *p : copies)
        mat__cont_free(p);
    // The holes have not been removed yet at this point, so a failed union leaves the contour as
    // it was.
    if (st != 0)
        return;
    // The merged outline replaces these holes. The indices still to come in tl must stay valid
    // while earlier holes are deleted.
    for (int k = 0; k < nh; k++)
        mat__cont_del_hole(*c, tl->ind[k]);
    mat_cont_struc *first = nullptr;
    mat__cont_get_first_poly(uni, &first);
    if (first) {
        shape fs = cont_shape(first);
        // If the shape also crossed the outer outline, the merged area is cut from the island.
        // Otherwise it lies inside and goes back as one larger hole.
        if (crossed)
            mat__cont_ind_cut_island(c, &fs, add);
        else
            mat__cont_add_hole(c, &fs);
    }
    mat__cont_free(uni);
}

void BM_SubtractIndexed(benchmark::State &state)
{
    const int holes = (int)state.range(0), n = 10000;
    std::vector<shape> sh = shapes(holes, n, 17);
    ind_list tl;
    // One list serves all shapes, so its storage is not set up again for each of them.
    tov__sort_ind_list_construct(&tl, 10, 100);
    long long moves = 0, done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Subtracting changes the plane, so each iteration starts from a new one, built outside
        // the measured time.
        mat_cont_struc *c = plane(holes);
        mat_cont_struc *add = nullptr;
        state.ResumeTiming();
        for (const shape &s : sh) {
            mat_cont_struc *before = c;
            subtract(&c, s, &tl, &add);
            // Counts a shape at most once, however often the array moved during it. Growth that
            // leaves the array at the same address is not counted.
            moves += c != before;
        }
        done += n;
        state.PauseTiming();
        if (add) {
            // Joining the islands collected in add is not part of the time per shape, as the timer
            // is paused here.
            mat__cont_add_trailing_islands(&c, add);
            mat__cont_free(add);
        }
        mat__cont_free(c);
        state.ResumeTiming();
    }
    tov__sort_ind_list_destruct(&tl);
    state.SetItemsProcessed(done);
    state.counters["reallocs"] = benchmark::Counter((double)moves / (double)state.iterations());
}
BENCHMARK(BM_SubtractIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct Geos {
    // All geometries are made with this context and must be destroyed before it, so a Geos object
    // has to outlive them.
    GEOSContextHandle_t h;
    Geos() : h(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(h); }
    GEOSGeometry *ring(const std::vector<point> &pts)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size() + 1, 2);
        // GEOS wants closed rings, so the index wraps round: for 4 points, i = 4 writes point 0
        // again.
        for (unsigned i = 0; i <= pts.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
        return GEOSGeom_createLinearRing_r(h, s);
    }
    GEOSGeometry *square(int x0, int y0, int x1, int y1)
    {
        return ring({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
    }
    GEOSGeometry *plane(int holes)
    {
        int per_row = grid_side(holes), side = PITCH * (per_row + 1);
        std::vector<GEOSGeometry *> hs;
        for (int k = 0; k < holes; k++) {
            int x = PITCH * (1 + k % per_row), y = PITCH * (1 + k / per_row);
            hs.push_back(square(x, y, x + HOLE, y + HOLE));
        }
        // The polygon takes ownership of the shell and the hole rings, so only the vector hs
        // itself goes away here.
        return GEOSGeom_createPolygon_r(h, square(0, 0, side, side), hs.data(), (unsigned)hs.size());
    }
    /* The shape's outline, arcs cut to 1 unit of sagitta. */
    GEOSGeometry *shape_geom(const shape &s)
    {
        // The shape is made by buffering its axis: a point grows into a circle, a segment into a
        // stroke with round ends.
        GEOSGeometry *axis;
        double r;
        if (s.type == MAT_SHAPE_CIRCLE) {
            GEOSCoordSequence *q = GEOSCoordSeq_create_r(h, 1, 2);
            GEOSCoordSeq_setXY_r(h, q, 0, s.s.circle.pc.x, s.s.circle.pc.y);
            axis = GEOSGeom_createPoint_r(h, q);
            r = s.s.circle.r;
        } else {
            GEOSCoordSequence *q = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, q, 0, s.s.line.seg.ps.x, s.s.line.seg.ps.y);
            GEOSCoordSeq_setXY_r(h, q, 1, s.s.line.seg.pe.x, s.s.line.seg.pe.y);
            axis = GEOSGeom_createLineString_r(h, q);
            r = MAT_W_GET_R(s.s.line.w);
        }
        // A chord over angle t has sagitta r * (1 - cos(t / 2)). Setting that to 1 gives t = 2 *
        // acos(1 - 1 / r), and the quarter circle is divided by t and rounded up. For r = 5000, t
        // is about 0.04, and 1.5708 / 0.04 = 39.3 gives 40 segments.
        int quad = (int)ceil((M_PI / 2) / (2.0 * acos(1.0 - 1.0 / r)));
        GEOSGeometry *g = GEOSBuffer_r(h, axis, r, quad);
        GEOSGeom_destroy_r(h, axis);
        return g;
    }
};

void BM_SubtractGeos(benchmark::State &state)
{
    const int holes = (int)state.range(0), n = 200;
    Geos g;
    std::vector<shape> sh = shapes(holes, n, 17);
    std::vector<GEOSGeometry *> gs;
    // The outlines are prepared before the loop, so buffering does not count towards the
    // difference times.
    for (const shape &s : sh)
        gs.push_back(g.shape_geom(s));
    long long done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GEOSGeometry *p = g.plane(holes);
        state.ResumeTiming();
        for (GEOSGeometry *s : gs) {
            // The result is a new geometry that becomes the input for the next shape. The old one
            // is destroyed at once, within the measured time.
            GEOSGeometry *d = GEOSDifference_r(g.h, p, s);
            GEOSGeom_destroy_r(g.h, p);
            p = d;
        }
        done += n;
        state.PauseTiming();
        GEOSGeom_destroy_r(g.h, p);
        state.ResumeTiming();
    }
    for (GEOSGeometry *s : gs)
        GEOSGeom_destroy_r(g.h, s);
    state.SetItemsProcessed(done);
}
BENCHMARK(BM_SubtractGeos)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EnlargeOurs(benchmark::State &state)
{
    // With +10000 a hole narrows by 10000 from each side, which uses up its whole width of 20000.
    // With -10000 it widens to 40000, still far from its neighbours at a pitch of 200000.
    const int margin = state.range(0) ? 10000 : -10000;
    for (auto _ : state) {
        state.PauseTiming();
        // The enlargement changes the contour itself, so each iteration needs a new plane.
        mat_cont_struc *c = plane(10000);
        state.ResumeTiming();
        char ok = 0;
        mat__cont_enlarge(&c, margin, &ok);
        state.PauseTiming();
        mat__cont_free(c);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnlargeOurs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EnlargeGeos(benchmark::State &state)
{
    const int margin = state.range(0) ? 10000 : -10000;
    Geos g;
    GEOSGeometry *p = g.plane(10000);
    for (auto _ : state) {
        // The input polygon is left unchanged and can be reused. The cap style and the mitre limit
        // of 5.0 have no effect on a polygon with round joins.
        GEOSGeometry *b = GEOSBufferWithStyle_r(g.h, p, margin, 32, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5.0);
        GEOSGeom_destroy_r(g.h, b);
    }
    GEOSGeom_destroy_r(g.h, p);
}
BENCHMARK(BM_EnlargeGeos)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
