/* The contours of stroked lines and arcs against GEOS buffers of their
 * centre lines. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include <geos_c.h>

#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"

namespace {

void geos_message(const char *fmt, ...)
{
    (void)fmt;
}

struct Geos {
    GEOSContextHandle_t h;
    Geos() : h(GEOS_init_r())
    {
        GEOSContext_setNoticeHandler_r(h, geos_message);
        GEOSContext_setErrorHandler_r(h, geos_message);
    }
    ~Geos() { GEOS_finish_r(h); }

    GEOSCoordSequence *seq(const std::vector<dpt> &pts, bool close)
    {
        const unsigned n = (unsigned)pts.size() + (close ? 1 : 0);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, n, 2);
        for (unsigned i = 0; i < n; i++) {
            const dpt &p = pts[i % pts.size()];
            GEOSCoordSeq_setXY_r(h, s, i, p.x, p.y);
        }
        return s;
    }

    /* The contour's polygons as one GEOS polygon: the island's ring and the
     * holes' rings, arcs cut to the sagitta. */
    GEOSGeometry *polygon(const mat_cont_struc *c, double sagitta)
    {
        auto polys = polys_of(c);
        GEOSGeometry *shell = nullptr;
        std::vector<GEOSGeometry *> holes;
        for (const mat_cont_struc *p : polys) {
            GEOSGeometry *ring = GEOSGeom_createLinearRing_r(h, seq(densify_sagitta(p, sagitta), true));
            if (MAT_POLY_GET_ISLAND(p))
                shell = ring;
            else
                holes.push_back(ring);
        }
        return GEOSGeom_createPolygon_r(h, shell, holes.empty() ? nullptr : holes.data(), (unsigned)holes.size());
    }
};

/* Points along the arc about pc from angle a over sweep s at radius R, the
 * chords at most `sagitta` from the arc. */
std::vector<dpt> arc_points(dpt pc, double R, double a, double s, double sagitta)
{
    const double step = 2.0 * acos(1.0 - sagitta / R);
    const int n = std::max(1, (int)ceil(fabs(s) / step));
    std::vector<dpt> out;
    for (int k = 0; k <= n; k++) {
        const double t = a + s * k / n;
        out.push_back({pc.x + R * cos(t), pc.y + R * sin(t)});
    }
    return out;
}

int quadrant_segments(double r, double sagitta)
{
    return (int)ceil((M_PI / 2) / (2.0 * acos(1.0 - sagitta / r)));
}

} // namespace

TEST(ContShapeGeos, StrokesMatchBuffers)
{
    Geos g;
    Rng rng(9001);
    const int n = test_count(2000, 80);
    const double sag = 0.1;      /* our arcs */
    const double oracle_sag = 0.1; /* the buffer's centre line and its round parts */
    int done[4] = {0};
    for (int k = 0; k < n; k++) {
        const int kind = k % 4; /* 0 round line, 1 square line, 2 round arc, 3 flat-ended arc */
        shape s;
        memset(&s, 0, sizeof s);
        const point pc = {(int)rng.range(-1000000, 1000000), (int)rng.range(-1000000, 1000000)};
        std::vector<dpt> axis;
        int r = 0, cap = 0;
        if (kind < 2) {
            r = (int)rng.range(10000, 30000);
            cap = kind;
            point pe = {pc.x + (int)rng.range(-300000, 300000), pc.y + (int)rng.range(-300000, 300000)};
            if (rng.range(0, 5) == 0)
                pe.y = pc.y; /* axis-parallel now and then */
            s.type = MAT_SHAPE_LINE;
            s.s.line.seg = {pc, pe};
            s.s.line.w = MAT_W_MAKE(r, cap);
            axis = {{(double)pc.x, (double)pc.y}, {(double)pe.x, (double)pe.y}};
        } else {
            const double R = rng.range(30000, 80000), a = rng.real(-M_PI, M_PI);
            const int cw = rng.coin();
            double sw;
            cap = kind == 3;
            if (cap || rng.coin()) {
                sw = rng.real(0.3, 0.9 * M_PI); /* an ordinary stroke */
                r = (int)rng.range(10000, (long long)std::max(10001.0, std::min(0.9 * R * sin(sw / 2), 0.8 * R)));
            } else {
                /* caps that overlap, or a covered centre.  The outer arc's
                 * ends lie close together then, and its centre, made
                 * equidistant from the rounded ends, moves by a few units:
                 * thin strokes of this kind are left to the region test. */
                sw = rng.real(1.2 * M_PI, 1.9 * M_PI);
                r = (int)rng.range(std::max((long long)(R * sin(sw / 2)) + 50, (long long)(0.4 * R)), (long long)(1.5 * R));
            }
            const point ps = {(int)lround(pc.x + R * cos(a)), (int)lround(pc.y + R * sin(a))};
            const double b = a + (cw ? -sw : sw);
            const point pe = {(int)lround(pc.x + R * cos(b)), (int)lround(pc.y + R * sin(b))};
            if (llabs((long long)ps.x - pe.x) < 500 && llabs((long long)ps.y - pe.y) < 500)
                continue;
            s.type = MAT_SHAPE_ARC;
            s.s.arc = {ps, pe, pc, cw ? MAT_CURVE_CW_BIT : 0, MAT_W_MAKE(r, cap)};
            const mat_curve cv = {ps, pe, pc, s.s.arc.flags};
            const double Rs = hypot((double)ps.x - pc.x, (double)ps.y - pc.y);
            axis = arc_points({(double)pc.x, (double)pc.y}, Rs, atan2((double)ps.y - pc.y, (double)ps.x - pc.x),
                              arc_sweep(cv), oracle_sag);
        }
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_shape(&s, &c), 0) << k;
        GEOSGeometry *ours = g.polygon(c, sag);
        GEOSGeometry *line = GEOSGeom_createLineString_r(g.h, g.seq(axis, false));
        const int end_cap = kind == 1 ? GEOSBUF_CAP_SQUARE : GEOSBUF_CAP_ROUND;
        GEOSGeometry *buf =
            GEOSBufferWithStyle_r(g.h, line, r, quadrant_segments(r, oracle_sag), end_cap, GEOSBUF_JOIN_MITRE, 5.0);
        ASSERT_NE(buf, nullptr) << k;
        if (kind == 3) {
            /* flat ends: the round-capped stroke cut to the arc's sector
             * (a flat cap of a densified line is square to its last chord,
             * not to the arc) */
            const mat_curve cv = {s.s.arc.ps, s.s.arc.pe, s.s.arc.pc, s.s.arc.flags};
            const dpt c = {(double)pc.x, (double)pc.y};
            const double R = hypot((double)s.s.arc.ps.x - pc.x, (double)s.s.arc.ps.y - pc.y);
            std::vector<dpt> wedge = arc_points(c, 2 * (R + r),
                                                atan2((double)s.s.arc.ps.y - pc.y, (double)s.s.arc.ps.x - pc.x),
                                                arc_sweep(cv), 1000.0);
            wedge.insert(wedge.begin(), c);
            GEOSGeometry *sector = GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, g.seq(wedge, true)),
                                                            nullptr, 0);
            GEOSGeometry *cut = GEOSIntersection_r(g.h, buf, sector);
            ASSERT_NE(cut, nullptr) << k;
            GEOSGeom_destroy_r(g.h, sector);
            GEOSGeom_destroy_r(g.h, buf);
            buf = cut;
        }
        GEOSGeometry *diff = GEOSSymDifference_r(g.h, ours, buf);
        ASSERT_NE(diff, nullptr) << "case " << k;
        double d = 0, a = 0;
        GEOSArea_r(g.h, diff, &d);
        GEOSArea_r(g.h, buf, &a);
        EXPECT_LE(d, 1e-4 * a) << "case " << k << " kind " << kind << " r " << r;
        done[kind]++;
        GEOSGeom_destroy_r(g.h, diff);
        GEOSGeom_destroy_r(g.h, buf);
        GEOSGeom_destroy_r(g.h, line);
        GEOSGeom_destroy_r(g.h, ours);
        mat__cont_free(c);
    }
    for (int kind = 0; kind < 4; kind++)
        EXPECT_GT(done[kind], n / 8) << kind;
}
