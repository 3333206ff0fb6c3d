/*
 * A segment against a contour: 10^4 random segments against one island of
 * 10^5 edges (a near-circular outline of radius 10^7 units), each query
 * one iteration (the segments taken in turn):
 * - mat__int_seg2cont walking the edges (flags 5, the in/out code asked
 *   for), and the reference walk that hands every edge to the pair routine;
 * - the same with a caller's 2-D index over the edges;
 * - the peer: GEOSIntersection_r of the segment with the island's boundary.
 * Counters: crossings per query (ours; the peer's points).
 */
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_cross.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_mem.h"

namespace {

const int kEdges = 100000;
const int kSegments = 10000;
const double kRadius = 1e7;

struct Scene {
    mat_cont_struc *cont = nullptr;
    std::vector<mat_seg> segs;
    std::vector<point> vertices;
    int indx = -1;
    GEOSContextHandle_t g = nullptr;
    GEOSGeometry *boundary = nullptr;

    Scene()
    {
        std::mt19937_64 rng(114);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        /* a board-like outline: a near-circular island, clockwise, 10^5
         * short edges with radii jittered in [0.995, 1] R */
        for (int k = 0; k < kEdges; k++) {
            const double a = -2 * M_PI * (k + 0.3 * u(rng)) / kEdges;
            const double r = kRadius * (0.995 + 0.005 * u(rng));
            vertices.push_back(point{(int)lround(r * cos(a)), (int)lround(r * sin(a))});
        }
        mat_cont_struc *poly = nullptr;
        mat__poly_create(kEdges + 2, &poly);
        std::vector<mat_cont_struc> recs(kEdges);
        memset(recs.data(), 0, recs.size() * sizeof(mat_cont_struc));
        for (int k = 0; k < kEdges; k++) {
            MAT_REC_SET_TYPE(&recs[k], MAT_CONT_TYPE_SEG);
            recs[k].e.seg.ps = vertices[k];
            recs[k].e.seg.pe = vertices[(k + 1) % kEdges];
        }
        mat__poly_add_edges_round(&poly, recs.data(), 0, 0, kEdges);
        mat__poly_close(poly);
        mat__cont_create(kEdges + 4, &cont);
        mat__cont_add_phys_poly(poly, &cont);
        mat__poly_free(poly);

        /* segments up to a tenth of the radius long, starting near the rim */
        for (int i = 0; i < kSegments; i++) {
            const double a = 2 * M_PI * u(rng), r = kRadius * (0.9 + 0.2 * u(rng));
            const double b = 2 * M_PI * u(rng), len = kRadius * 0.1 * u(rng) + 100;
            const point p = {(int)lround(r * cos(a)), (int)lround(r * sin(a))};
            segs.push_back(mat_seg{p, {(int)lround(p.x + len * cos(b)), (int)lround(p.y + len * sin(b))}});
        }

        /* the caller's index: edge boxes shifted by 16 bits, ids edge index
         * (one polygon at position 0) */
        tov__2d_create(nullptr, 0, nullptr, &indx);
        mat_cont_struc *first = nullptr;
        mat__cont_get_first_poly(cont, &first);
        for (int e = 0; e < kEdges; e++) {
            limits lim;
            mat__trans_edge_limits(&first[2 + e], &lim);
            tov__2d_update(indx, lim.x_min >> 16, lim.y_min >> 16, lim.x_max >> 16, lim.y_max >> 16, e);
        }
        tov__2d_sort(indx, 0);

        g = GEOS_init_r();
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(g, kEdges + 1, 2);
        for (int k = 0; k <= kEdges; k++)
            GEOSCoordSeq_setXY_r(g, seq, k, vertices[k % kEdges].x, vertices[k % kEdges].y);
        boundary = GEOSGeom_createLineString_r(g, seq);
    }
    ~Scene()
    {
        GEOSGeom_destroy_r(g, boundary);
        GEOS_finish_r(g);
        tov__2d_delete(indx);
        mat__cont_free(cont);
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

void run_ours(benchmark::State &state, int indexed, int reference)
{
    Scene &s = scene();
    ip list;
    memset(&list, 0, sizeof list);
    mat__int_construct(&list, 64);
    mat_int_cross_set_reference(reference);
    long long points = 0, queries = 0;
    int i = 0;
    for (auto _ : state) {
        int inout = 0;
        if (mat__int_seg2cont(&s.segs[i], s.cont, 0, 5, indexed ? s.indx : -1, &list, &inout) != 0)
            state.SkipWithError("mat__int_seg2cont failed");
        points += list.num;
        queries++;
        i = (i + 1) % kSegments;
    }
    mat_int_cross_set_reference(0);
    state.counters["crossings"] = queries ? (double)points / (double)queries : 0;
    mat__int_destruct(&list);
}

void BM_SegContWalk(benchmark::State &state) { run_ours(state, 0, 0); }
void BM_SegContWalkReference(benchmark::State &state) { run_ours(state, 0, 1); }
void BM_SegContIndexed(benchmark::State &state) { run_ours(state, 1, 0); }

void BM_SegContGeosPeer(benchmark::State &state)
{
    Scene &s = scene();
    long long points = 0, queries = 0;
    int i = 0;
    for (auto _ : state) {
        const mat_seg &q = s.segs[i];
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(s.g, 2, 2);
        GEOSCoordSeq_setXY_r(s.g, seq, 0, q.ps.x, q.ps.y);
        GEOSCoordSeq_setXY_r(s.g, seq, 1, q.pe.x, q.pe.y);
        GEOSGeometry *line = GEOSGeom_createLineString_r(s.g, seq);
        GEOSGeometry *cut = GEOSIntersection_r(s.g, line, s.boundary);
        points += cut ? GEOSGetNumGeometries_r(s.g, cut) : 0;
        queries++;
        GEOSGeom_destroy_r(s.g, cut);
        GEOSGeom_destroy_r(s.g, line);
        i = (i + 1) % kSegments;
    }
    state.counters["crossings"] = queries ? (double)points / (double)queries : 0;
}

} // namespace

BENCHMARK(BM_SegContWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegContWalkReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegContIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegContGeosPeer)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
