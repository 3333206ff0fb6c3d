/*
 * Polygon offset engine and its drivers: closed-form cases (circles,
 * squares, slivers, tiny distances) and random polygons against GEOS's
 * mitre buffer.
 */
#include <gtest/gtest.h>

#include "../../support/case_count.h"
#include "../../support/log_recorder.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/boolean/vec_offset_util.h"

#include <polyclipping/clipper.hpp>
#include <numeric>

namespace {

struct Freer {
    mat_cont_struc *p;
    ~Freer()
    {
        if (p)
            mat__cont_free(p);
    }
};

class VecOffset : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
};

bool pt_eq_test(point a, point b)
{
    return a.x == b.x && a.y == b.y;
}

double radius_of(const mat_cont_struc *arc)
{
    return hypot((double)arc->e.curve.ps.x - arc->e.curve.pc.x, (double)arc->e.curve.ps.y - arc->e.curve.pc.y);
}

TEST_F(VecOffset, SmallDistanceGivesCopy)
{
    mat_cont_struc *sq = off_poly_pts({{0, 0}, {0, 5000}, {5000, 5000}, {5000, 0}});
    ASSERT_TRUE(sq);
    Freer f{sq};
    ASSERT_TRUE(MAT_POLY_GET_ISLAND(sq));
    for (double d : {99.0, -99.0, 0.0}) {
        mat_cont_struc *out = nullptr;
        ASSERT_EQ(mat__vec_offset_poly(sq, d, 0, &out), 0);
        Freer g{out};
        ASSERT_TRUE(out);
        char eq = 0;
        ASSERT_EQ(mat__cont_compare(out, sq, 0, &eq), 0);
        EXPECT_TRUE(eq) << d;
    }
}

TEST_F(VecOffset, VanishingPolygonsGiveNull)
{
    mat_cont_struc *thin = off_poly_pts({{0, 0}, {0, 1000}, {20000, 1000}, {20000, 0}});
    Freer f1{thin};
    mat_cont_struc *out = (mat_cont_struc *)1;
    ASSERT_EQ(mat_vec_offset_core(thin, -600, -1, 0, 0, &out, 1), 0);
    EXPECT_EQ(out, nullptr);
    mat_cont_struc *circ = off_circle({0, 0}, 1000, true);
    Freer f2{circ};
    ASSERT_EQ(mat_vec_offset_core(circ, -995, -1, 0, 0, &out, 1), 0);
    EXPECT_EQ(out, nullptr);
    /* A two-segment sliver. */
    mat_cont_struc *sliver = off_poly_pts({{0, 0}, {50000, 0}});
    if (sliver) {
        Freer f3{sliver};
        ASSERT_EQ(mat_vec_offset_core(sliver, 1000, -1, 0, 0, &out, 1), 0);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(VecOffset, CircleGrowsIntoCircle)
{
    struct {
        bool cw;
        double d;
        double r;
    } cases[] = {{true, 500, 1500}, {true, -400, 600}, {false, 500, 500}, {false, -500, 1500}};
    for (const auto &c : cases) {
        mat_cont_struc *circ = off_circle({1000, -2000}, 1000, c.cw);
        Freer f{circ};
        mat_cont_struc *out = nullptr;
        ASSERT_EQ(mat__vec_offset_poly(circ, c.d, 0, &out), 0);
        Freer g{out};
        ASSERT_TRUE(out);
        ASSERT_EQ(MAT_REC_TYPE(out), MAT_CONT_TYPE_POLY);
        ASSERT_EQ(out->e.poly.nedge, 1);
        const mat_cont_struc *e = MAT_POLY_EDGE(out, 0);
        ASSERT_EQ(MAT_REC_TYPE(e), MAT_CONT_TYPE_CURVE);
        EXPECT_NEAR(radius_of(e), c.r, 1.0);
        EXPECT_EQ(MAT_CURVE_GET_CW(e->e.curve.flags), c.cw);
    }
}

TEST_F(VecOffset, SquareGetsMitredCorners)
{
    mat_cont_struc *sq = off_poly_pts({{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}});
    Freer f{sq};
    for (int round : {1, 0}) {
        mat_cont_struc *out = nullptr;
        ASSERT_EQ(mat__vec_offset_poly(sq, 1000, round, &out), 0);
        Freer g{out};
        ASSERT_TRUE(out);
        limits b;
        ASSERT_EQ(mat__cont_get_cont_limits(out, &b), 0);
        EXPECT_EQ(b.x_min, -1000);
        EXPECT_EQ(b.y_min, -1000);
        EXPECT_EQ(b.x_max, 101000);
        EXPECT_EQ(b.y_max, 101000);
        auto polys = polys_of(out);
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0]->e.poly.nedge, 4);
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(polys[0], &area), 0);
        EXPECT_NEAR(area, 102000.0 * 102000.0, 1.0);
    }
}

/* Offsets of random polygons against GEOS's mitre buffer. */
TEST_F(VecOffset, RandomPolygonsMatchGeosMitreBuffer)
{
    OffGeos geos;
    /* OFFSET_SEED and OFFSET_RS (a factor on the polygons' radii) explore
     * other cases by hand. */
    std::mt19937 rng(getenv("OFFSET_SEED") ? atoi(getenv("OFFSET_SEED")) : 20261215);
    const double rs = getenv("OFFSET_RS") ? atof(getenv("OFFSET_RS")) : 1.0;
    const int count = test_case_count(200, 40);
    int compared = 0;
    for (int t = 0; t < count; t++) {
        const int n = 3 + (int)(rng() % 12);
        const double d_abs = 100 * pow(1000.0, (double)(rng() % 1000) / 1000.0);
        const double d = (rng() & 1) ? d_abs : -d_abs;
        /* Features several distances wide: where the distance reaches the
         * size of a notch the loop rules decide, see the narrow cases. */
        std::vector<point> pts = random_star(rng, n, rs * 40 * d_abs + 20000, rs * 160 * d_abs + 80000, 20);
        /* Every fourth polygon is a hole: a positive distance shrinks it,
         * a negative one grows it. */
        const bool hole = t % 4 == 3;
        if (hole)
            std::reverse(pts.begin(), pts.end());
        mat_cont_struc *poly = off_poly_pts(pts);
        ASSERT_TRUE(poly);
        Freer f{poly};
        mat_cont_struc *out = nullptr;
        log_recorder::clear();
        const int st = mat__vec_offset_poly(poly, d, 0, &out);
        std::string checks;
        for (const auto &c : log_recorder::checks())
            checks += c + "; ";
        std::string where;
        for (point p : pts)
            where += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        ASSERT_EQ(st, 0) << t << " d " << d << " " << checks << where;
        Freer g{out};
        if (getenv("OFFSET_DEBUG_CASE") && atoi(getenv("OFFSET_DEBUG_CASE")) == t) {
            printf("d %.3f\nin:", d);
            for (point p : pts)
                printf(" (%d,%d)", p.x, p.y);
            printf("\n");
            for (const mat_cont_struc *q : polys_of(out ? out : poly)) {
                printf("out poly isl %d:", (int)MAT_POLY_GET_ISLAND(q));
                for (int i = 0; i < q->e.poly.nedge; i++)
                    printf(" %s(%d,%d)", MAT_REC_TYPE(MAT_POLY_EDGE(q, i)) == MAT_CONT_TYPE_CURVE ? "A" : "",
                           MAT_POLY_EDGE(q, i)->e.seg.ps.x, MAT_POLY_EDGE(q, i)->e.seg.ps.y);
                printf("\n");
            }
        }
        ASSERT_EQ(MAT_POLY_GET_ISLAND(poly) == 0, hole);
        /* Every result ring is simple: a self-crossing ring is no area. */
        bool simple = true;
        for (const mat_cont_struc *q : out ? polys_of(out) : std::vector<const mat_cont_struc *>()) {
            GEOSGeometry *r = GEOSGeom_createPolygon_r(geos.h, geos.ring(densify_sagitta(q, 1)), nullptr, 0);
            simple = simple && GEOSisValid_r(geos.h, r) == 1;
            GEOSGeom_destroy_r(geos.h, r);
        }
        EXPECT_TRUE(simple) << "self-crossing result, case " << t << " d " << d << where;
        if (!simple)
            continue;
        GEOSGeometry *in = geos.area(poly, 1, hole);
        GEOSGeometry *want = geos.mitre_buffer(in, hole ? -d : d);
        GEOSGeometry *got = geos.area(out, 1, hole);
        const double want_area = geos.area_of(want);
        if (getenv("OFFSET_DEBUG_CASE") && atoi(getenv("OFFSET_DEBUG_CASE")) == t) {
            char *wkt = GEOSGeomToWKT_r(geos.h, want);
            printf("want %s\n", wkt);
            GEOSFree_r(geos.h, wkt);
        }
        if (want_area > 1e6) {
            const double hd = geos.hausdorff(got, want);
            /* Corners sit on the true offset lines, rounded to the grid. */
            EXPECT_LE(hd, 2.0) << "case " << t << " n " << n << " d " << d;
            EXPECT_EQ(GEOSGetNumGeometries_r(geos.h, got), GEOSGetNumGeometries_r(geos.h, want)) << t;
            /* Clipper's mitre offset of the same ring, on a grid 16 times
             * finer: Clipper rounds the crossings of its clean-up union to
             * its grid, several units off at shallow concave corners. */
            const double fine = 16;
            ClipperLib::Path path;
            for (point p : pts)
                path.push_back(ClipperLib::IntPoint((ClipperLib::cInt)(p.x * fine), (ClipperLib::cInt)(p.y * fine)));
            ClipperLib::ClipperOffset co(10.0, 0.25);
            co.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
            ClipperLib::Paths sol;
            co.Execute(sol, (hole ? -d : d) * fine);
            if (getenv("OFFSET_DEBUG_CASE") && atoi(getenv("OFFSET_DEBUG_CASE")) == t)
                for (const auto &ring : sol) {
                    printf("clipper:");
                    for (const auto &q : ring)
                        printf(" (%.1f,%.1f)", q.X / fine, q.Y / fine);
                    printf("\n");
                }
            GEOSGeometry *clip = GEOSGeom_createEmptyPolygon_r(geos.h);
            for (const auto &ring : sol) {
                std::vector<dpt> rp;
                for (const auto &q : ring)
                    rp.push_back({(double)q.X / fine, (double)q.Y / fine});
                GEOSGeometry *g = GEOSGeom_createPolygon_r(geos.h, geos.ring(rp), nullptr, 0);
                GEOSGeometry *u = ClipperLib::Orientation(ring) ? GEOSUnion_r(geos.h, clip, g)
                                                                : GEOSDifference_r(geos.h, clip, g);
                GEOSGeom_destroy_r(geos.h, clip);
                GEOSGeom_destroy_r(geos.h, g);
                clip = u;
            }
            EXPECT_LE(geos.hausdorff(got, clip), 2.0) << "Clipper, case " << t;
            GEOSGeom_destroy_r(geos.h, clip);
            compared++;
        }
        /* What is left of a shrinking polygon has its orientation only;
         * the region arithmetic above would hide a stray piece. */
        if (out && (hole ? d > 0 : d < 0)) {
            for (const mat_cont_struc *q : polys_of(out)) {
                EXPECT_EQ(MAT_POLY_GET_ISLAND(q) == 0, hole) << "case " << t << " d " << d;
            }
        }
        GEOSGeom_destroy_r(geos.h, in);
        GEOSGeom_destroy_r(geos.h, want);
        GEOSGeom_destroy_r(geos.h, got);
    }
    EXPECT_GT(compared, count / 2);
}

} // namespace

namespace {

/* Offsets one polygon and compares it with GEOS's mitre buffer. */
void expect_like_geos(mat_cont_struc *poly, double d, double tol, int round = 0)
{
    OffGeos geos;
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_poly(poly, d, round, &out), 0);
    Freer g{out};
    GEOSGeometry *in = geos.area(poly, 1);
    GEOSGeometry *want = geos.mitre_buffer(in, d);
    GEOSGeometry *got = geos.area(out, 1);
    EXPECT_LE(geos.hausdorff(got, want), tol) << d;
    /* Chords of the flattened arcs (sagitta 1) stay inside them: the areas
     * differ by at most the perimeter. */
    double perimeter = 0;
    GEOSLength_r(geos.h, want, &perimeter);
    EXPECT_NEAR(geos.area_of(got), geos.area_of(want), 1e-9 * geos.area_of(want) + perimeter) << d;
    EXPECT_EQ(GEOSGetNumGeometries_r(geos.h, got), GEOSGetNumGeometries_r(geos.h, want)) << d;
    GEOSGeom_destroy_r(geos.h, in);
    GEOSGeom_destroy_r(geos.h, want);
    GEOSGeom_destroy_r(geos.h, got);
}

/* A shrink whose highest offset starts on a short edge that its
 * neighbours' offsets cut away: a line started there kept a piece 2,678
 * units into the margin.  The engine starts again at the highest edge
 * whose start lies on the outline. */
TEST_F(VecOffset, StartEdgeCutBackByNeighbour)
{
    mat_cont_struc *poly = off_poly_pts({{212154, -49200}, {223737, -124592}, {161199, -203240}, {177000, -333181},
                                         {-70634, -257406}, {-329594, -38334}, {-110297, 33456}, {-91123, 364498},
                                         {40867, 384305}, {51147, 197123}, {201742, 252914}, {291684, 224717},
                                         {285585, 162388}});
    ASSERT_TRUE(poly);
    Freer f{poly};
    ASSERT_TRUE(MAT_POLY_GET_ISLAND(poly));
    expect_like_geos(poly, -76913.044028660937, 2.0);
    EXPECT_TRUE(log_recorder::checks().empty());
}

TEST_F(VecOffset, NarrowNotchDisappearsOnShrink)
{
    /* A square with a notch 2000 wide cut from its top, clockwise. */
    mat_cont_struc *p = off_poly_pts({{0, 0},
                                      {0, 100000},
                                      {49000, 100000},
                                      {49000, 40000},
                                      {51000, 40000},
                                      {51000, 100000},
                                      {100000, 100000},
                                      {100000, 0}});
    ASSERT_TRUE(p);
    Freer f{p};
    for (double d : {-1500.0, -5000.0, 1500.0, -500.0})
        expect_like_geos(p, d, 2.0);
}

TEST_F(VecOffset, ShrinkSplitsIntoIslands)
{
    /* Two squares joined by a neck 4000 wide: shrinking by 2500 parts
     * them. */
    mat_cont_struc *p = off_poly_pts({{0, 0},
                                      {0, 50000},
                                      {50000, 50000},
                                      {50000, 27000},
                                      {80000, 27000},
                                      {80000, 50000},
                                      {130000, 50000},
                                      {130000, 0},
                                      {80000, 0},
                                      {80000, 23000},
                                      {50000, 23000},
                                      {50000, 0}});
    ASSERT_TRUE(p);
    Freer f{p};
    for (double d : {-1000.0, -2500.0, -10000.0})
        expect_like_geos(p, d, 2.0);
}

} // namespace

namespace {

/* A small triangle grown far beyond its size: the clipped mitres of its
 * sharp corners meet in one point.  The corner is joined at the first try,
 * at the asked distance and without an internal record. */
TEST_F(VecOffset, MitresMeetingInOnePoint)
{
    mat_cont_struc *poly = off_poly_pts({{45584, 86600}, {48922, 89938}, {48149, 86600}});
    ASSERT_TRUE(poly);
    Freer f{poly};
    ASSERT_EQ(MAT_POLY_GET_ISLAND(poly), 1);
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_poly(poly, 20000, 0, &out), 0);
    Freer g{out};
    ASSERT_TRUE(out);
    EXPECT_EQ(log_recorder::records().size(), 0u) << log_recorder::records()[0].text;
    OffGeos geos;
    GEOSGeometry *in = geos.area(poly, 1);
    GEOSGeometry *want = geos.mitre_buffer(in, 20000);
    GEOSGeometry *got = geos.area(out, 1);
    EXPECT_LE(geos.hausdorff(got, want), 2.0);
    GEOSGeom_destroy_r(geos.h, in);
    GEOSGeom_destroy_r(geos.h, want);
    GEOSGeom_destroy_r(geos.h, got);
}

/* Shrinks whose offset line closes on a swallowtail: the start corner's
 * mitre reaches back over the pieces already cut off, so the line that is
 * left is a loop of the other orientation, partly outside the input.
 * Nothing of it may stay: where it overlaps a piece it cuts the notch that
 * GEOS's buffer has there, elsewhere it goes away. */
TEST_F(VecOffset, ShrinkLeavesNoSwallowtail)
{
    struct {
        std::vector<point> pts;
        double d;
        bool hole;
    } cases[] = {
        /* A hole shrunk past its sharp top: the swallowtail was an island
         * reaching 27,000 units out of the hole. */
        {{{35838, 234294}, {4155, 163543}, {-189733, -47526}, {95729, -215970}, {101158, -78883}, {266065, -43320}},
         55976,
         true},
        /* An island whose swallowtail (a hole) also carried the notch of a
         * long mitre wedge. */
        {{{189214, -52534},
          {29644, -95935},
          {-74551, -83270},
          {-167690, -113374},
          {-138454, 22335},
          {-133650, 175407},
          {-49135, 120177},
          {3684, 103069},
          {33274, 213496},
          {49031, 86920},
          {95551, 157258},
          {93496, 147608},
          {55483, 51328},
          {78600, 6003}},
         -47424,
         false},
        /* A hole that shrinks away entirely: the swallowtail was all that
         * was left. */
        {{{108586, 27975}, {-80727, 62239}, {-360657, 51916}, {85057, -130645}}, 77983, true},
    };
    OffGeos geos;
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(k++);
        mat_cont_struc *poly = off_poly_pts(c.pts);
        ASSERT_TRUE(poly);
        Freer f{poly};
        ASSERT_EQ(MAT_POLY_GET_ISLAND(poly) == 0, c.hole);
        for (int drive = 0; drive < 2; drive++) {
            mat_cont_struc *out = nullptr;
            if (drive)
                ASSERT_EQ(mat__vec_offset_poly(poly, c.d, 0, &out), 0);
            else
                ASSERT_EQ(mat_vec_offset_core(poly, c.d, -1, 0, 0, &out, 1), 0);
            Freer g{out};
            if (out) {
                for (const mat_cont_struc *q : polys_of(out)) {
                    EXPECT_EQ(MAT_POLY_GET_ISLAND(q) == 0, c.hole) << drive;
                }
            }
            GEOSGeometry *in = geos.area(poly, 1, c.hole);
            GEOSGeometry *want = geos.mitre_buffer(in, c.hole ? -c.d : c.d);
            GEOSGeometry *got = geos.area(out, 1, c.hole);
            /* Inside the input; the same pieces as GEOS's buffer. */
            GEOSGeometry *outside = GEOSDifference_r(geos.h, got, in);
            EXPECT_LT(geos.area_of(outside), 1.0) << drive;
            EXPECT_EQ(GEOSGetNumGeometries_r(geos.h, got), GEOSGetNumGeometries_r(geos.h, want)) << drive;
            if (geos.area_of(want) > 0) {
                EXPECT_LE(geos.hausdorff(got, want), 2.0) << drive;
            } else {
                EXPECT_EQ(out, nullptr) << drive;
            }
            GEOSGeom_destroy_r(geos.h, outside);
            GEOSGeom_destroy_r(geos.h, in);
            GEOSGeom_destroy_r(geos.h, want);
            GEOSGeom_destroy_r(geos.h, got);
        }
    }
}

/* Zig-zags narrower than a fifth of the distance, offset toward the side
 * where their sliver is material to keep: a spike of a growing island, a
 * notch of a shrinking one.  Cut before offsetting, the sliver's margin
 * went with it (8,575, 4,707 and 9,042 units into the margin). */
TEST_F(VecOffset, FoldsKeepTheirMargin)
{
    struct {
        std::vector<point> pts;
        double d;
    } cases[] = {
        {{{85429, -161163},
          {39090, -155338},
          {-27125, -150207},
          {-23334, -124298},
          {-128464, -101845},
          {-215213, -64592},
          {-221552, 105095},
          {-28725, 148875},
          {72616, 140205},
          {140474, 139109},
          {125334, 86225},
          {174531, 61360},
          {104055, 26335},
          {113739, 25107}},
         43351},
        {{{125226, -69964},
          {97272, -63907},
          {99324, -69168},
          {29852, -44674},
          {59282, -115958},
          {-16874, -50377},
          {-123114, -113397},
          {-62826, 11389},
          {-14018, 91396},
          {49962, 79414}},
         27861},
        {{{118653, -296979},
          {-30021, -635100},
          {-99807, -658027},
          {-123528, -499853},
          {-295798, -208844},
          {-528625, 485073},
          {-107225, 252452},
          {44091, 718193},
          {46797, 708574},
          {331010, 878264},
          {446245, 364001},
          {395613, 53315}},
         -54450},
    };
    for (const auto &c : cases) {
        mat_cont_struc *poly = off_poly_pts(c.pts);
        ASSERT_TRUE(poly);
        Freer f{poly};
        ASSERT_TRUE(MAT_POLY_GET_ISLAND(poly));
        expect_like_geos(poly, c.d, 2.0);
    }
    /* A spike 400 units wide out of a square's top: cut before a shrink,
     * which takes it away anyway; kept for a growth, which must cover it. */
    mat_cont_struc *spiked = off_poly_pts(
        {{0, 0}, {0, 100000}, {50000, 100000}, {50200, 130000}, {50400, 100000}, {100000, 100000}, {100000, 0}});
    ASSERT_TRUE(spiked);
    Freer f{spiked};
    for (double d : {-10000.0, 10000.0}) {
        mat_cont_struc *copy = nullptr;
        ASSERT_EQ(mat__cont_dup(spiked, &copy), 0);
        Freer g{copy};
        ASSERT_EQ(mat_vec_fold_pass(copy, 2000, d), 0);
        EXPECT_EQ(copy->e.poly.nedge, d < 0 ? 6 : 7) << d;
        if (d < 0) {
            expect_like_geos(spiked, d, 2.0);
            continue;
        }
        /* The grown spike covers its margin: the round buffer 2 units
         * short of d lies inside the result. */
        mat_cont_struc *out = nullptr;
        ASSERT_EQ(mat__vec_offset_poly(spiked, d, 0, &out), 0);
        Freer h{out};
        OffGeos geos;
        GEOSGeometry *in = geos.area(spiked, 1);
        GEOSGeometry *margin = GEOSBuffer_r(geos.h, in, d - 2, 16);
        GEOSGeometry *got = geos.area(out, 1);
        GEOSGeometry *bare = GEOSDifference_r(geos.h, margin, got);
        EXPECT_LT(geos.area_of(bare), 1.0);
        for (GEOSGeometry *g : {in, margin, got, bare})
            GEOSGeom_destroy_r(geos.h, g);
    }
}

/* A slit one unit wide, as a union leaves between shapes that touch along
 * a diagonal, grown as an island and as a hole.  The engine reduces it to
 * two antiparallel segments and gives nothing; the drivers give the strip
 * around it with square ends, as the engine joins antiparallel segments,
 * instead of losing it. */
TEST_F(VecOffset, SlitGrowsIntoStrip)
{
    const std::vector<point> slit = {{13979, 26051}, {13980, 26051}, {96728, -56696}, {96727, -56697}};
    const double d = 20000;
    for (bool hole : {false, true}) {
        std::vector<point> pts = slit;
        if (hole)
            std::reverse(pts.begin(), pts.end());
        mat_cont_struc *poly = off_poly_pts(pts);
        ASSERT_TRUE(poly);
        Freer f{poly};
        ASSERT_EQ(MAT_POLY_GET_ISLAND(poly) != 0, !hole);
        mat_cont_struc *engine = (mat_cont_struc *)1;
        ASSERT_EQ(mat_vec_offset_core(poly, hole ? -d : d, -1, 0, 0, &engine, 1), 0);
        EXPECT_EQ(engine, nullptr);
        mat_cont_struc *out = nullptr;
        if (hole)
            ASSERT_EQ(mat__vec_offset_poly(poly, -d, 0, &out), 0);
        else
            ASSERT_EQ(mat__vec_offset_island(poly, d, &out), 0);
        Freer g{out};
        ASSERT_TRUE(out);
        const std::vector<const mat_cont_struc *> ps = polys_of(out);
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(ps[0]) != 0, !hole);
        /* Exact strip: the slit's axis from (13979.5, 26051) to
         * (96727.5, -56696.5) lengthened by d at both ends, d on both sides
         * of the slit's own width (half a diagonal unit). */
        const double len = hypot(96727.5 - 13979.5, -56696.5 - 26051.0);
        const double want = (len + 2 * d + 1) * (2 * d + sqrt(0.5));
        OffGeos geos;
        GEOSGeometry *got = geos.area(out, 1, hole);
        EXPECT_NEAR(geos.area_of(got), want, 4 * (len + 4 * d));
        GEOSGeometry *in = geos.area(poly, 1, hole);
        GEOSGeometry *inside = GEOSDifference_r(geos.h, in, got);
        EXPECT_EQ(geos.area_of(inside), 0.0);
        for (GEOSGeometry *x : {got, in, inside})
            GEOSGeom_destroy_r(geos.h, x);
    }
}

} // namespace

namespace {

/* The least distance from the outline of `out` to the outline of `in`,
 * sampled every 100 units along `out`. */
double outline_gap(const mat_cont_struc *in, const mat_cont_struc *out, bool flip = false)
{
    OffGeos geos;
    GEOSGeometry *a = geos.area(in, 1, flip);
    GEOSGeometry *b = geos.area(out, 1, flip);
    GEOSGeometry *a_bound = GEOSBoundary_r(geos.h, a);
    GEOSGeometry *b_bound = GEOSBoundary_r(geos.h, b);
    GEOSGeometry *dense = GEOSDensify_r(geos.h, b_bound, 100.0);
    GEOSGeometry *pts = GEOSGeom_extractUniquePoints_r(geos.h, dense);
    double nearest = 1e300;
    if (GEOSGetNumGeometries_r(geos.h, pts) < 3)
        nearest = -1;
    for (int i = 0; i < GEOSGetNumGeometries_r(geos.h, pts); i++) {
        double dist = 0;
        GEOSDistance_r(geos.h, GEOSGetGeometryN_r(geos.h, pts, i), a_bound, &dist);
        nearest = std::min(nearest, dist);
    }
    for (GEOSGeometry *x : {a, b, a_bound, b_bound, dense, pts})
        GEOSGeom_destroy_r(geos.h, x);
    return nearest;
}

TEST_F(VecOffset, VanishedNotchArcNextToCorner)
{
    /* A notch arc of radius 20000 ends at a sharp convex corner; grown by
     * about its radius, the arc's offset shrinks to a point and the corner
     * after it must still be mitred from the arc's end direction (joined
     * from the notch's other side, the outline cut over 4000 units into the
     * corner's margin).  With the radius under the distance the arc's offset
     * is taken through its centre.  No
     * point of the result's outline may come closer to the input's outline
     * than the distance (the mitres go farther, so GEOS's mitre limit is no
     * oracle here).  The hole with the same outline is grown by the negative
     * distance. */
    const std::vector<OffEdge> edges = {{{173818, 207528}},
                                        {{246883, 280593}},
                                        {{273427, 291000}, true, {141201, 589200}, false},
                                        {{349516, 291000}},
                                        {{228720, 170204}, true, {242800, 156001}, false},
                                        {{222945, 158401}}};
    mat_cont_struc *island = off_poly(edges);
    ASSERT_TRUE(island);
    Freer f{island};
    ASSERT_EQ(MAT_POLY_GET_ISLAND(island), 1);
    std::vector<OffEdge> rev;
    for (size_t i = edges.size(); i-- > 0;) {
        const OffEdge &e = edges[i];
        const OffEdge &nx = edges[(i + 1) % edges.size()];
        rev.push_back({nx.p, e.arc, e.c, !e.cw});
    }
    mat_cont_struc *hole = off_poly(rev);
    ASSERT_TRUE(hole);
    Freer h{hole};
    ASSERT_EQ(MAT_POLY_GET_ISLAND(hole), 0);
    for (double d : {19950.0, 20000.0, 20040.0, 20090.0, 20500.0}) {
        for (mat_cont_struc *p : {island, hole}) {
            mat_cont_struc *out = nullptr;
            const bool is_hole = p == hole;
            ASSERT_EQ(mat__vec_offset_poly(p, is_hole ? -d : d, 0, &out), 0) << d;
            Freer g{out};
            ASSERT_TRUE(out) << d;
            EXPECT_GE(outline_gap(p, out, is_hole), d - 2.0) << d << " hole " << is_hole;
        }
    }
}

} // namespace

namespace {

int count_arcs(const mat_cont_struc *c)
{
    int n = 0;
    for (const mat_cont_struc *p : polys_of(c))
        for (int i = 0; i < p->e.poly.nedge; i++)
            n += MAT_REC_TYPE(MAT_POLY_EDGE(p, i)) == MAT_CONT_TYPE_CURVE;
    return n;
}

/* Clockwise rounded rectangle [0, w] x [0, h] with corner radius r. */
mat_cont_struc *rounded_rect(int w, int h, int r)
{
    return off_poly({{{0, r}},
                     {{0, h - r}, true, {r, h - r}, true},
                     {{r, h}},
                     {{w - r, h}, true, {w - r, h - r}, true},
                     {{w, h - r}},
                     {{w, r}, true, {w - r, r}, true},
                     {{w - r, 0}},
                     {{r, 0}, true, {r, r}, true}});
}

TEST_F(VecOffset, RoundedShapesKeepTheirArcs)
{
    mat_cont_struc *rr = rounded_rect(100000, 60000, 10000);
    ASSERT_TRUE(rr);
    ASSERT_TRUE(MAT_POLY_GET_ISLAND(rr));
    Freer f{rr};
    /* A round-cap stroke outline (stadium) 80000 long, half width 8000. */
    mat_cont_struc *st = off_poly({{{0, 0}},
                                   {{0, 16000}, true, {0, 8000}, true},
                                   {{80000, 16000}},
                                   {{80000, 0}, true, {80000, 8000}, true}});
    ASSERT_TRUE(st);
    ASSERT_TRUE(MAT_POLY_GET_ISLAND(st));
    Freer g{st};
    struct {
        mat_cont_struc *p;
        double d;
        int arcs;
    } cases[] = {{rr, 5000, 4}, {rr, -5000, 4}, {rr, -15000, 0}, {st, 3000, 2}, {st, -6000, 2}};
    for (const auto &c : cases) {
        expect_like_geos(c.p, c.d, 2.0);
        mat_cont_struc *out = nullptr;
        ASSERT_EQ(mat__vec_offset_poly(c.p, c.d, 0, &out), 0);
        Freer h{out};
        ASSERT_TRUE(out);
        /* The start arc may be split at its top point. */
        EXPECT_GE(count_arcs(out), c.arcs) << c.d;
        EXPECT_LE(count_arcs(out), c.arcs + 1) << c.d;
    }
}

} // namespace

namespace {

/* Holes grown by a negative distance: one whose result was lost among the
 * rotations of the retry step, one whose own outline the loop rules
 * dropped.  Both must come back at the asked distance, as holes. */
TEST_F(VecOffset, HolesGrowByNegativeDistance)
{
    struct hole_case {
        std::vector<point> pts;
        double d;
    } cases[] = {
        {{{58226, 116847}, {62815, 269942}, {-26671, 123508}, {-204983, 140089}, {-216561, 9295},
          {-113919, -223839}, {47847, -293414}, {41765, -254752}, {95181, -12604}},
         -1419.0575},
        {{{3996537, 1927078}, {-738007, 1492317}, {-3127402, 1058749}, {-921114, -2976635}, {-415981, -1603893}},
         -32658.783},
    };
    OffGeos geos;
    for (const hole_case &c : cases) {
        mat_cont_struc *poly = off_poly_pts(c.pts);
        ASSERT_TRUE(poly);
        Freer f{poly};
        ASSERT_EQ(MAT_POLY_GET_ISLAND(poly), 0);
        mat_cont_struc *out = nullptr;
        ASSERT_EQ(mat__vec_offset_poly(poly, c.d, 0, &out), 0) << c.d;
        Freer g{out};
        ASSERT_TRUE(out);
        for (const mat_cont_struc *q : polys_of(out))
            EXPECT_EQ(MAT_POLY_GET_ISLAND(q), 0);
        GEOSGeometry *in = geos.area(poly, 1, true);
        GEOSGeometry *want = geos.mitre_buffer(in, -c.d);
        GEOSGeometry *got = geos.area(out, 1, true);
        EXPECT_LE(geos.hausdorff(got, want), 2.0) << c.d;
        GEOSGeom_destroy_r(geos.h, in);
        GEOSGeom_destroy_r(geos.h, want);
        GEOSGeom_destroy_r(geos.h, got);
    }
}

} // namespace

namespace {

/* Clockwise crenellated ring of n edges (about 2000 units each, notches
 * `depth` deep), some edges arcs bulging in or out: long lines that shed a
 * loop at every notch. */
mat_cont_struc *crenellated(std::mt19937 &rng, int n, int depth)
{
    const double R = n * 2000.0 / (2 * M_PI);
    std::vector<point> v((size_t)n);
    for (int i = 0; i < n; i++) {
        const double a = -2 * M_PI * i / n;
        const double r = ((i / 2) % 2 ? R - depth : R) + (double)(rng() % 200);
        v[(size_t)i] = {(int)lround(r * cos(a)), (int)lround(r * sin(a))};
    }
    std::vector<OffEdge> e((size_t)n);
    for (int i = 0; i < n; i++) {
        const point ps = v[(size_t)i], pe = v[(size_t)((i + 1) % n)];
        e[(size_t)i].p = ps;
        if (rng() % 4 == 0 && (i / 2) % 2 == 0) {
            /* Radius twice the chord or 0.6 of it; centre on the inner
             * side (bulging out) or the outer side (bulging in). */
            const double mx = (ps.x + pe.x) / 2.0, my = (ps.y + pe.y) / 2.0;
            const double cx = pe.x - ps.x, cy = pe.y - ps.y, c = hypot(cx, cy);
            const double k = rng() % 2 ? 2.0 : 0.6;
            const double h = sqrt(k * k * c * c - c * c / 4);
            const bool out = rng() % 2;
            const double sgn = out ? 1 : -1;
            e[(size_t)i].arc = true;
            e[(size_t)i].c = {(int)lround(mx - sgn * cy / c * h), (int)lround(my + sgn * cx / c * h)};
            e[(size_t)i].cw = out;
        }
    }
    return off_poly(e);
}

struct OffsetRun {
    int status = 0;
    std::vector<mat_cont_struc> recs;
    std::vector<std::string> checks;
};

OffsetRun offset_run(const mat_cont_struc *poly, double d, bool plain)
{
    OffsetRun r;
    mat_vec_test_plain_search(plain ? 1 : 0);
    log_recorder::clear();
    mat_cont_struc *out = nullptr;
    r.status = mat__vec_offset_poly(poly, d, 0, &out);
    mat_vec_test_plain_search(0);
    r.checks = log_recorder::checks();
    if (out) {
        int n = 0;
        mat__cont_get_nrec(out, &n);
        r.recs.assign(out, out + n);
        mat__cont_free(out);
    }
    return r;
}

/* The offset of poly by d with the fast search equals the plain scan's:
 * status, check records and every result record byte for byte. */
void expect_fast_equals_plain(const mat_cont_struc *poly, double d)
{
    const OffsetRun fast = offset_run(poly, d, false), plain = offset_run(poly, d, true);
    EXPECT_EQ(fast.status, plain.status);
    EXPECT_EQ(fast.checks, plain.checks);
    ASSERT_EQ(fast.recs.size(), plain.recs.size());
    if (!fast.recs.empty()) { /* both null results: nothing to compare */
        EXPECT_EQ(memcmp(fast.recs.data(), plain.recs.data(), fast.recs.size() * sizeof(mat_cont_struc)), 0);
    }
}

/* The box hierarchy over the offset line only passes over records that
 * cannot cross the new edge: every result, status and record equals that
 * of the plain backward scan. */
TEST_F(VecOffset, BoxedCrossingSearchMatchesPlainScan)
{
    std::mt19937 rng(20261216);
    const int count = test_case_count(80, 12);
    for (int t = 0; t < count; t++) {
        mat_cont_struc *poly = nullptr;
        if (t % 2 == 0) {
            poly = crenellated(rng, 40 + (int)(rng() % 360), 1000 + (int)(rng() % 4000));
        } else {
            std::vector<point> pts = random_star(rng, 3 + (int)(rng() % 12), 20000, 200000, 20);
            if (t % 4 == 3)
                std::reverse(pts.begin(), pts.end());
            poly = off_poly_pts(pts);
        }
        ASSERT_TRUE(poly) << t;
        Freer f{poly};
        const double ds[] = {300, 600, 1000, 2500, 6000};
        const double d = ds[rng() % 5] * ((rng() & 1) ? 1 : -1);
        SCOPED_TRACE("case " + std::to_string(t) + " d " + std::to_string(d));
        expect_fast_equals_plain(poly, d);
    }
}

/* The start choice passes over an arc whose offset's box cannot reach the
 * highest segment's offset start: on an outline whose sloping top's offset
 * start and an upward bulge's offset top tie within a few units either
 * way, growing and shrinking, the start and so every result record equal
 * the plain scan's, which measures every edge. */
TEST_F(VecOffset, ArcStartBoundMatchesPlainScan)
{
    const int H = 100000, A = 40000, y0 = 70000, C = 80000, rise = 50;
    for (const double d : {600.0, 1000.0, 2500.0, -600.0, -2500.0})
        for (int delta = -8; delta <= 8; delta++) {
            /* The top (0, H + rise) -> (A, H) starts its offset about
             * here; the bulge's top before the offset is placed so that
             * its offset top lies delta above that. */
            const double top_start = H + rise + d * A / hypot(A, rise);
            const double s = top_start + delta - d - y0, r = (C * (double)C / 4 + s * s) / (2 * s);
            const point pc = {A + C / 2, (int)lround(y0 + s - r)};
            mat_cont_struc *poly = off_poly({{{0, 0}},
                                             {{0, H + rise}},
                                             {{A, H}},
                                             {{A, y0}, true, pc, true},
                                             {{A + C, y0}},
                                             {{A + C, 0}}});
            ASSERT_TRUE(poly) << d << " " << delta;
            Freer f{poly};
            SCOPED_TRACE("d " + std::to_string(d) + " delta " + std::to_string(delta));
            expect_fast_equals_plain(poly, d);
        }
}

/* Winding number of the ring about p. */
int winding(const std::vector<dpt> &ring, dpt p)
{
    int w = 0;
    for (size_t i = 0; i < ring.size(); i++) {
        const dpt a = ring[i], b = ring[(i + 1) % ring.size()];
        if ((a.y <= p.y) == (b.y <= p.y))
            continue;
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x > p.x)
            w += b.y > a.y ? 1 : -1;
    }
    return w;
}

/* A loop is dropped when it lies inside the input.  The grid finds that by
 * counting the input's crossings along the loop point's row; here the row
 * runs through the start of a clockwise arc of 331 degrees that leaves it
 * downward (its other end lies lower still), which was counted as a
 * crossing: the loop was taken for outside and kept as a hole in the grown
 * island.  The outline (a crenellated ring with arcs, some of them
 * self-crossing, so GEOS's buffer is no reference for it) grown by 600:
 * fast equals plain, and no hole of the result lies inside the input. */
TEST_F(VecOffset, LoopInsideInputFoundThroughArcEndOnRow)
{
    /* x, y of each edge's start; an arc's centre and 1 (counter-clockwise)
     * or 2 (clockwise), 0 for a segment. */
    static const int edges[][5] = {
        {113356, 0, 112763, -1049, 1}, {113499, -2003, 108907, 207, 1}, {111855, -3950, 0, 0, 0},
        {111803, -5925, 0, 0, 0}, {113155, -8002, 116961, -9247, 2}, {113028, -10000, 115720, -14229, 2},
        {111317, -11832, 0, 0, 0}, {111133, -13800, 0, 0, 0}, {112297, -15962, 116050, -17371, 2},
        {112084, -17955, 110604, -18204, 1}, {110257, -19664, 0, 0, 0}, {109941, -21617, 0, 0, 0},
        {110858, -23836, 0, 0, 0}, {110428, -25791, 110011, -27211, 2}, {108540, -27379, 0, 0, 0},
        {107974, -29272, 0, 0, 0}, {108882, -31591, 0, 0, 0}, {108417, -33542, 110075, -38378, 2},
        {106283, -34949, 0, 0, 0}, {105667, -36825, 0, 0, 0}, {106360, -39185, 106631, -40354, 2},
        {105659, -41059, 0, 0, 0}, {103656, -42401, 0, 0, 0}, {102874, -44216, 0, 0, 0}, {103390, -46616, 0, 0, 0},
        {102620, -48466, 0, 0, 0}, {100370, -49589, 0, 0, 0}, {99523, -51375, 0, 0, 0}, {99900, -53823, 0, 0, 0},
        {98868, -55541, 0, 0, 0}, {96709, -56596, 0, 0, 0}, {95646, -58264, 0, 0, 0}, {95781, -60689, 0, 0, 0},
        {94735, -62397, 0, 0, 0}, {92472, -63274, 0, 0, 0}, {91209, -64803, 0, 0, 0}, {91354, -67363, 0, 0, 0},
        {90030, -68872, 90158, -73792, 2}, {87664, -69549, 0, 0, 0}, {86487, -71138, 0, 0, 0},
        {86289, -73566, 0, 0, 0}, {84989, -75088, 0, 0, 0}, {82652, -75662, 0, 0, 0}, {81283, -77089, 0, 0, 0},
        {80956, -79539, 82955, -83011, 2}, {79525, -80941, 78346, -81903, 2}, {77001, -81190, 0, 0, 0},
        {75629, -82615, 0, 0, 0}, {75074, -84973, 0, 0, 0}, {73546, -86265, 0, 0, 0}, {71173, -86530, 0, 0, 0},
        {69553, -87669, 0, 0, 0}, {68871, -90028, 67675, -90163, 1}, {67335, -91317, 0, 0, 0},
        {64792, -91194, 0, 0, 0}, {63184, -92340, 0, 0, 0}, {62370, -94694, 0, 0, 0}, {60676, -95760, 0, 0, 0},
        {58225, -95581, 0, 0, 0}, {56596, -96709, 0, 0, 0}, {55507, -98809, 52648, -96007, 1},
        {53793, -99843, 52413, -100449, 2}, {51318, -99413, 0, 0, 0}, {49620, -100432, 0, 0, 0},
        {48427, -102538, 47230, -102423, 1}, {46658, -103481, 0, 0, 0}, {44250, -102954, 0, 0, 0},
        {42427, -103719, 0, 0, 0}, {41080, -105715, 39902, -105475, 1}, {39224, -106467, 0, 0, 0},
        {36852, -105745, 0, 0, 0}, {34955, -106304, 0, 0, 0}, {33538, -108403, 0, 0, 0}, {31608, -108940, 0, 0, 0},
        {29312, -108119, 0, 0, 0}, {27378, -108538, 0, 0, 0}, {25777, -110368, 0, 0, 0}, {23850, -110921, 0, 0, 0},
        {21604, -109879, 0, 0, 0}, {19641, -110127, 0, 0, 0}, {17939, -111984, 17729, -115989, 2},
        {15974, -112383, 0, 0, 0}, {13794, -111080, 0, 0, 0}, {11844, -111423, 0, 0, 0},
        {9997, -112986, 8546, -109248, 1}, {8006, -113221, 7456, -111788, 1}, {5922, -111737, 0, 0, 0},
        {3954, -111967, 0, 0, 0}, {2000, -113330, 0, 0, 0}, {0, -113359, 0, 0, 0}, {-1975, -111911, 0, 0, 0},
        {-3949, -111836, 0, 0, 0}, {-6001, -113240, 0, 0, 0}, {-8001, -113139, 0, 0, 0}, {-9861, -111457, 0, 0, 0},
        {-11827, -111271, 0, 0, 0}, {-13967, -112478, 0, 0, 0}, {-15964, -112309, -20117, -114864, 2},
        {-17720, -110618, 0, 0, 0}, {-19662, -110247, 0, 0, 0}, {-21873, -111246, 0, 0, 0},
        {-23853, -110933, 0, 0, 0}, {-25449, -108963, 0, 0, 0}, {-27380, -108544, 0, 0, 0},
        {-29698, -109545, 0, 0, 0}, {-31624, -108994, -33040, -108439, 2}, {-33079, -106919, 0, 0, 0},
        {-34999, -106437, 0, 0, 0}, {-37338, -107138, 0, 0, 0}, {-39230, -106484, 0, 0, 0},
        {-40556, -104365, 0, 0, 0}, {-42422, -103708, 0, 0, 0}, {-44792, -104213, 0, 0, 0},
        {-46623, -103405, -47945, -102658, 2}, {-47772, -101150, 0, 0, 0}, {-49621, -100436, 0, 0, 0},
        {-52059, -100847, 0, 0, 0}, {-53832, -99916, 0, 0, 0}, {-54881, -97694, 0, 0, 0}, {-56523, -96584, 0, 0, 0},
        {-58980, -96821, 0, 0, 0}, {-60689, -95781, 0, 0, 0}, {-61598, -93522, 0, 0, 0}, {-63196, -92358, 0, 0, 0},
        {-65665, -92422, 0, 0, 0}, {-67308, -91280, -72248, -91469, 2}, {-68017, -88912, 0, 0, 0},
        {-69564, -87683, 0, 0, 0}, {-72087, -87640, 0, 0, 0}, {-73553, -86273, 0, 0, 0}, {-74091, -83861, 0, 0, 0},
        {-75609, -82594, 0, 0, 0}, {-78114, -82363, 0, 0, 0}, {-79510, -80926, 0, 0, 0}, {-79864, -78467, 0, 0, 0},
        {-81193, -77004, 0, 0, 0}, {-83661, -76585, 0, 0, 0}, {-84987, -75086, 0, 0, 0}, {-85168, -72611, 0, 0, 0},
        {-86523, -71167, 0, 0, 0}, {-88836, -70478, 0, 0, 0}, {-90054, -68891, 0, 0, 0}, {-90079, -66423, 0, 0, 0},
        {-91292, -64861, 0, 0, 0}, {-93663, -64089, 0, 0, 0}, {-94745, -62403, 0, 0, 0}, {-94575, -59926, 0, 0, 0},
        {-95607, -58240, 0, 0, 0}, {-97902, -57294, -101776, -58306, 2}, {-98876, -55545, -99515, -54192, 2},
        {-98517, -53078, 0, 0, 0}, {-99557, -51393, 0, 0, 0}, {-101685, -50238, -101487, -49053, 1},
        {-102501, -48410, 0, 0, 0}, {-102088, -46030, 0, 0, 0}, {-102920, -44236, 0, 0, 0},
        {-105054, -42973, 0, 0, 0}, {-105627, -41046, 0, 0, 0}, {-105086, -38716, 0, 0, 0},
        {-105698, -36836, 0, 0, 0}, {-107700, -35415, 0, 0, 0}, {-108393, -33535, 0, 0, 0},
        {-107556, -31207, 0, 0, 0}, {-108021, -29285, 0, 0, 0}, {-109981, -27742, 0, 0, 0},
        {-110433, -25792, 0, 0, 0}, {-109412, -23525, 0, 0, 0}, {-109933, -21615, 0, 0, 0},
        {-111653, -19913, 0, 0, 0}, {-112006, -17943, -115651, -14500, 2}, {-110795, -15748, 0, 0, 0},
        {-111140, -13801, 0, 0, 0}, {-112700, -11979, 0, 0, 0}, {-112957, -9994, 0, 0, 0}, {-111657, -7896, 0, 0, 0},
        {-111849, -5928, 0, 0, 0}, {-113418, -4005, 0, 0, 0}, {-113319, -2000, 0, 0, 0}, {-112012, 0, 0, 0, 0},
        {-111984, 1977, 0, 0, 0}, {-113395, 4004, 0, 0, 0}, {-113352, 6007, 0, 0, 0}, {-111780, 7905, 0, 0, 0},
        {-111507, 9866, 0, 0, 0}, {-112815, 11992, 0, 0, 0}, {-112488, 13969, 0, 0, 0}, {-110827, 15753, 0, 0, 0},
        {-110498, 17701, 0, 0, 0}, {-111678, 19918, 0, 0, 0}, {-111269, 21878, 0, 0, 0}, {-109381, 23519, 0, 0, 0},
        {-108946, 25445, 0, 0, 0}, {-109907, 27724, 0, 0, 0}, {-109417, 29663, 0, 0, 0}, {-107539, 31202, 0, 0, 0},
        {-107025, 33111, 0, 0, 0}, {-107689, 35411, 0, 0, 0}, {-107021, 37297, 0, 0, 0}, {-104999, 38684, 0, 0, 0},
        {-104417, 40576, 0, 0, 0}, {-105053, 42972, -108018, 45687, 2}, {-104109, 44747, 0, 0, 0},
        {-102087, 46029, 0, 0, 0}, {-101242, 47816, 0, 0, 0}, {-101688, 50240, -97798, 49293, 1},
        {-100743, 52005, 0, 0, 0}, {-98650, 53150, 0, 0, 0}, {-97529, 54788, 0, 0, 0},
        {-97935, 57314, -100714, 60198, 2}, {-96886, 59020, 0, 0, 0}, {-94617, 59952, 0, 0, 0},
        {-93432, 61539, 0, 0, 0}, {-93554, 64015, 0, 0, 0}, {-92448, 65683, 0, 0, 0}, {-90062, 66410, 0, 0, 0},
        {-88928, 68029, 0, 0, 0}, {-88810, 70458, 0, 0, 0}, {-87564, 72024, 0, 0, 0}, {-85195, 72633, 0, 0, 0},
        {-83919, 74143, 0, 0, 0}, {-83656, 76581, 0, 0, 0}, {-82310, 78063, 0, 0, 0}, {-79906, 78508, 0, 0, 0},
        {-78466, 79863, 0, 0, 0}, {-78093, 82341, 0, 0, 0}, {-76564, 83637, -75482, 84590, 2},
        {-74183, 83964, 0, 0, 0}, {-72604, 85160, 0, 0, 0}, {-72101, 87658, 0, 0, 0}, {-70509, 88874, 0, 0, 0},
        {-68067, 88977, 0, 0, 0}, {-66486, 90165, 0, 0, 0}, {-65693, 92462, 0, 0, 0}, {-64052, 93609, 0, 0, 0},
        {-61596, 93520, 0, 0, 0}, {-59889, 94518, 0, 0, 0}, {-58987, 96833, 0, 0, 0},
        {-57238, 97805, -56100, 96916, 1}, {-54839, 97619, 0, 0, 0}, {-53124, 98601, 0, 0, 0},
        {-52022, 100775, -50828, 100643, 1}, {-50242, 101692, 0, 0, 0}, {-47793, 101195, 0, 0, 0},
        {-46042, 102116, 0, 0, 0}, {-44789, 104208, -44097, 105190, 2}, {-42924, 104934, -41937, 103823, 1},
        {-40530, 104299, 0, 0, 0}, {-38705, 105057, 0, 0, 0}, {-37293, 107010, 0, 0, 0}, {-35416, 107704, 0, 0, 0},
        {-33102, 106995, 0, 0, 0}, {-31180, 107465, 0, 0, 0}, {-29693, 109527, 0, 0, 0}, {-27730, 109932, 0, 0, 0},
        {-25470, 109054, 0, 0, 0}, {-23547, 109513, 0, 0, 0}, {-21897, 111369, 0, 0, 0}, {-19913, 111652, 0, 0, 0},
        {-17715, 110582, 0, 0, 0}, {-15755, 110838, 0, 0, 0}, {-13969, 112488, 0, 0, 0}, {-11983, 112737, 0, 0, 0},
        {-9862, 111465, 0, 0, 0}, {-7893, 111622, 0, 0, 0}, {-5999, 113197, 0, 0, 0},
        {-4001, 113309, -2526, 113283, 2}, {-1975, 111914, 0, 0, 0}, {0, 111987, 0, 0, 0}, {2001, 113339, 0, 0, 0},
        {4003, 113353, 2051, 108873, 1}, {5928, 111848, 0, 0, 0}, {7902, 111749, 0, 0, 0}, {9987, 112877, 0, 0, 0},
        {11994, 112839, 12350, 111409, 1}, {13806, 111180, 0, 0, 0}, {15750, 110805, 0, 0, 0},
        {17947, 112032, 18336, 108045, 1}, {19926, 111722, 0, 0, 0}, {21589, 109799, 0, 0, 0},
        {23542, 109491, 0, 0, 0}, {25796, 110449, 0, 0, 0}, {27728, 109923, 32276, 111938, 2},
        {29272, 107973, 0, 0, 0}, {31188, 107490, 0, 0, 0}, {33528, 108370, 0, 0, 0},
        {35411, 107688, 36778, 107189, 2}, {36849, 105735, 0, 0, 0}, {38695, 105029, 0, 0, 0},
        {41112, 105797, 0, 0, 0}, {42967, 105040, 0, 0, 0}, {44207, 102852, 0, 0, 0}, {46061, 102157, 0, 0, 0},
        {48410, 102500, 0, 0, 0}, {50207, 101622, 0, 0, 0}, {51356, 99487, 0, 0, 0}, {53085, 98530, 0, 0, 0},
        {55597, 98968, 0, 0, 0}, {57335, 97971, 0, 0, 0}, {58198, 95538, 0, 0, 0}, {59929, 94580, 0, 0, 0},
        {62339, 94647, 61044, 90861, 1}, {64010, 93547, 0, 0, 0}, {64824, 91239, 0, 0, 0}, {66392, 90038, 0, 0, 0},
        {68912, 90081, 0, 0, 0}, {70436, 88782, 0, 0, 0}, {71080, 86416, 0, 0, 0}, {72611, 85168, 0, 0, 0},
        {75123, 85028, 0, 0, 0}, {76522, 83591, 0, 0, 0}, {77106, 81300, 0, 0, 0}, {78414, 79811, 0, 0, 0},
        {80839, 79425, 0, 0, 0}, {82294, 78049, 0, 0, 0}, {82556, 75575, 0, 0, 0}, {83882, 74110, 0, 0, 0},
        {86265, 73546, 0, 0, 0}, {87600, 72054, 0, 0, 0}, {87643, 69532, 0, 0, 0}, {88931, 68031, 0, 0, 0},
        {91268, 67300, 0, 0, 0}, {92385, 65638, 0, 0, 0}, {92409, 63231, 0, 0, 0}, {93545, 61613, 0, 0, 0},
        {95754, 60672, 0, 0, 0}, {96812, 58975, 0, 0, 0}, {96585, 56523, 0, 0, 0}, {97553, 54802, 0, 0, 0},
        {99780, 53759, 0, 0, 0}, {100702, 51984, 0, 0, 0}, {100458, 49632, 0, 0, 0}, {101156, 47775, 0, 0, 0},
        {103389, 46616, 0, 0, 0}, {104178, 44777, 0, 0, 0}, {103607, 42381, 0, 0, 0}, {104452, 40590, 0, 0, 0},
        {106437, 39213, 0, 0, 0}, {107135, 37337, 0, 0, 0}, {106380, 34980, 0, 0, 0}, {106879, 33066, 0, 0, 0},
        {108934, 31606, 109822, 30797, 2}, {109422, 29665, 0, 0, 0}, {108525, 27375, 0, 0, 0},
        {108939, 25443, 0, 0, 0}, {110815, 23827, 107354, 21793, 1}, {111367, 21897, 0, 0, 0},
        {110225, 19659, 0, 0, 0}, {110606, 17718, 0, 0, 0}, {112206, 15949, 0, 0, 0}, {112644, 13988, 0, 0, 0},
        {111275, 11828, 0, 0, 0}, {111455, 9861, 0, 0, 0}, {113178, 8003, 0, 0, 0}, {113246, 6002, 111860, 5443, 1},
        {111835, 3949, 0, 0, 0}, {112039, 1978, 0, 0, 0},
    };
    std::vector<OffEdge> e;
    for (const auto &r : edges) {
        OffEdge oe;
        oe.p = {r[0], r[1]};
        oe.arc = r[4] != 0;
        oe.c = {r[2], r[3]};
        oe.cw = r[4] == 2;
        e.push_back(oe);
    }
    mat_cont_struc *poly = off_poly(e);
    ASSERT_TRUE(poly);
    Freer f{poly};
    ASSERT_EQ(poly->e.poly.nedge, (int)e.size());
    expect_fast_equals_plain(poly, 600);
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_poly(poly, 600, 0, &out), 0);
    Freer g{out};
    ASSERT_TRUE(out);
    const std::vector<dpt> ring = densify_sagitta(poly, 1);
    int islands = 0;
    for (const mat_cont_struc *q : polys_of(out)) {
        if (MAT_POLY_GET_ISLAND(q)) {
            islands++;
            continue;
        }
        const point v = MAT_POLY_EDGE(q, 0)->e.seg.ps;
        EXPECT_EQ(winding(ring, {(double)v.x, (double)v.y}), 0) << "hole at " << v.x << "," << v.y;
    }
    EXPECT_EQ(islands, 1);
}

/* The line, the crossing search's grid and the edge work array keep their
 * room per thread from one call to the next: an offset gives the same
 * status, records and bytes whatever ran before it (longer and shorter
 * outlines, growing and shrinking, in one order and then the other). */
TEST_F(VecOffset, KeptWorkArraysLeaveNoTrace)
{
    std::mt19937 rng(20261218);
    struct Case {
        mat_cont_struc *poly;
        double d;
    };
    std::vector<Case> cases;
    const int sizes[] = {60, 900, 200, 1500, 40};
    for (int k = 0; k < 5; k++) {
        mat_cont_struc *poly = crenellated(rng, sizes[k], 1000 + (int)(rng() % 4000));
        ASSERT_TRUE(poly) << k;
        cases.push_back({poly, (k % 2 ? -1.0 : 1.0) * (600 + 700 * k)});
    }
    std::vector<point> pts = random_star(rng, 9, 20000, 200000, 20);
    cases.push_back({off_poly_pts(pts), 2500});
    std::reverse(pts.begin(), pts.end());
    cases.push_back({off_poly_pts(pts), -2500});
    std::vector<OffsetRun> first;
    for (const Case &c : cases)
        first.push_back(offset_run(c.poly, c.d, false));
    for (size_t k = cases.size(); k-- > 0;) {
        SCOPED_TRACE("case " + std::to_string(k));
        const OffsetRun again = offset_run(cases[k].poly, cases[k].d, false);
        EXPECT_EQ(again.status, first[k].status);
        EXPECT_EQ(again.checks, first[k].checks);
        ASSERT_EQ(again.recs.size(), first[k].recs.size());
        EXPECT_FALSE(again.recs.empty());
        if (!again.recs.empty()) {
            EXPECT_EQ(memcmp(again.recs.data(), first[k].recs.data(), again.recs.size() * sizeof(mat_cont_struc)), 0);
        }
    }
    for (const Case &c : cases)
        mat__cont_free(c.poly);
}

/* Loops are screened by their nearest edge pairs before their polygons are
 * built and measured, and the crossing search meets the line's records
 * through a grid: on outlines long enough for the input's grid (notched
 * rings, spiky stars and combs with a long base, islands and holes, both
 * signs) every result, status and record equals that of the plain scan and
 * the full measure of every loop. */
TEST_F(VecOffset, LoopScreeningMatchesFullMeasure)
{
    std::mt19937 rng(20261217);
    const int count = test_case_count(48, 8);
    for (int t = 0; t < count; t++) {
        mat_cont_struc *poly = nullptr;
        if (t % 3 == 0) {
            poly = crenellated(rng, 64 + (int)(rng() % 336), 500 + (int)(rng() % 5500));
        } else if (t % 3 == 1) {
            std::vector<point> pts = random_star(rng, 64 + (int)(rng() % 96), 20000, 200000, 0);
            if (t % 4 == 3)
                std::reverse(pts.begin(), pts.end());
            poly = off_poly_pts(pts);
        } else {
            /* A comb: teeth of random width and height on a long base, so
             * that the base's offset spans many of the short edges. */
            const int hb = 2000 + (int)(rng() % 12000);
            std::vector<point> pts = {{0, 0}, {0, hb}};
            int x = 0;
            while (x < 1000000) {
                const int w = 1500 + (int)(rng() % 6000), gap = 1500 + (int)(rng() % 6000);
                const int h = hb + 1000 + (int)(rng() % 30000);
                pts.push_back({x + gap, hb});
                pts.push_back({x + gap, h});
                pts.push_back({x + gap + w, h});
                pts.push_back({x + gap + w, hb});
                x += gap + w;
            }
            pts.push_back({x + 2000, hb});
            pts.push_back({x + 2000, 0});
            if (rng() % 2) {
                /* Upside down: the long base is the top edge, where the
                 * line starts. */
                for (point &p : pts)
                    p.y = -p.y;
                std::reverse(pts.begin(), pts.end());
            }
            if (t % 4 == 3)
                std::reverse(pts.begin(), pts.end());
            poly = off_poly_pts(pts);
        }
        ASSERT_TRUE(poly) << t;
        Freer f{poly};
        const double ds[] = {300, 1000, 2500, 6000};
        const double d = ds[rng() % 4] * ((rng() & 1) ? 1 : -1);
        SCOPED_TRACE("case " + std::to_string(t) + " d " + std::to_string(d));
        expect_fast_equals_plain(poly, d);
    }
}

/* The pair tests skip the intersection where its answer is known (two
 * sloped segments that share one end and are not parallel meet only
 * there; records whose boxes keep clear of the closing record): on
 * outlines whose edges are split into collinear and nearly collinear
 * pieces, with sloped, upright and level runs, every result, status and
 * record equals that of the plain scan. */
TEST_F(VecOffset, PairShortcutsMatchPlainScan)
{
    std::mt19937 rng(20261218);
    const int count = test_case_count(40, 8);
    for (int t = 0; t < count; t++) {
        std::vector<point> corners;
        if (t % 2 == 0) {
            corners = random_star(rng, 5 + (int)(rng() % 20), 20000, 200000, 20);
        } else {
            /* A staircase ring: upright and level edges only. */
            const int steps = 3 + (int)(rng() % 6), s = 5000 + (int)(rng() % 20000);
            corners.push_back({0, 0});
            for (int k = 0; k < steps; k++) {
                corners.push_back({k * s, (k + 1) * s});
                corners.push_back({(k + 1) * s, (k + 1) * s});
            }
            corners.push_back({steps * s, 0});
            std::reverse(corners.begin(), corners.end());
        }
        /* Each edge cut into 1-4 pieces, the cut points on the edge or a
         * unit or two off it. */
        std::vector<point> pts;
        const size_t n = corners.size();
        for (size_t i = 0; i < n; i++) {
            const point a = corners[i], b = corners[(i + 1) % n];
            pts.push_back(a);
            const int pieces = 1 + (int)(rng() % 4);
            for (int k = 1; k < pieces; k++) {
                const int jx = rng() % 3 == 0 ? (int)(rng() % 5) - 2 : 0, jy = rng() % 3 == 0 ? (int)(rng() % 5) - 2 : 0;
                pts.push_back({(int)(a.x + ((long long)b.x - a.x) * k / pieces) + jx,
                               (int)(a.y + ((long long)b.y - a.y) * k / pieces) + jy});
            }
        }
        if (t % 4 == 3)
            std::reverse(pts.begin(), pts.end());
        mat_cont_struc *poly = off_poly_pts(pts);
        ASSERT_TRUE(poly) << t;
        Freer f{poly};
        const double ds[] = {300, 1000, 2500, 6000};
        const double d = ds[rng() % 4] * ((rng() & 1) ? 1 : -1);
        SCOPED_TRACE("case " + std::to_string(t) + " d " + std::to_string(d));
        expect_fast_equals_plain(poly, d);
    }
}

/* One line grown by appending the walk's segments to an engine whose input
 * is a square far off (so that clockwise loops are kept and the others
 * dropped), with the tolerances of an offset by tol_distance; its records
 * and kept loops, in the search mode asked for. */
struct LineRun {
    int status = 0;
    std::vector<mat_cont_struc> line;
    std::vector<std::vector<mat_cont_struc>> loops;
};

LineRun append_walk(const std::vector<point> &walk, const mat_cont_struc *far_square, double tol_distance, bool plain)
{
    LineRun r;
    mat_vec_set_tolerances(tol_distance);
    mat_vec_test_plain_search(plain ? 1 : 0);
    mat_vec_measure_index_end();
    mat_vec_exact_reset();
    sa line;
    mat_vec_loops loops = {0, 0, nullptr};
    EXPECT_EQ(mat_vec_sa_init(&line, 16), 0);
    mat_vec_eng eng = {};
    eng.in_poly = far_square;
    eng.line = &line;
    eng.loops = &loops;
    eng.distance = 1000;
    eng.positive = 1;
    eng.is_island = 1;
    for (size_t i = 0; i + 1 < walk.size() && r.status == 0; i++) {
        const mat_cont_struc e = mat_cont_seg_rec(walk[i], walk[i + 1]);
        r.status = mat_vec_append(&eng, &e, i + 2 == walk.size());
    }
    mat_vec_test_plain_search(0);
    mat_vec_reset_tolerances();
    r.line.assign(line.s, line.s + line.num);
    for (int k = 0; k < loops.num; k++)
        r.loops.emplace_back(loops.loops[k].s, loops.loops[k].s + loops.loops[k].num);
    mat_vec_sa_free(&line);
    mat_vec_loops_free(&loops);
    return r;
}

bool same_recs(const std::vector<mat_cont_struc> &a, const std::vector<mat_cont_struc> &b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(mat_cont_struc)) == 0);
}

/* Appends the walk with the fast search and with the plain scan and
 * expects the same status, line and kept loops record for record; returns
 * the number of loops the fast search kept. */
size_t expect_walk_as_plain_scan(const std::vector<point> &walk, const mat_cont_struc *far_square, double tol_distance)
{
    const LineRun fast = append_walk(walk, far_square, tol_distance, false);
    const LineRun plain = append_walk(walk, far_square, tol_distance, true);
    EXPECT_EQ(fast.status, plain.status);
    EXPECT_TRUE(same_recs(fast.line, plain.line));
    EXPECT_EQ(fast.loops.size(), plain.loops.size());
    for (size_t k = 0; k < fast.loops.size() && k < plain.loops.size(); k++)
        EXPECT_TRUE(same_recs(fast.loops[k], plain.loops[k])) << "loop " << k;
    return fast.loops.size();
}

/* Loops cut from the line are closed on the last crossing of the closing
 * edge, which the fast search reads from the pairs it has tested: on
 * random walks of long, short and tiny steps (tiny records merge into
 * their neighbours as lines and loops are cut; closing edges start on or
 * next to records they cross), the line and every kept loop equal those
 * of the plain scan record for record.  (Checked by mutation: reading the
 * crossing from the search when a tiny line record merged into the loop,
 * when the tiny edge itself merged into its last record, or when the edge
 * was not appended, each fails here.) */
TEST_F(VecOffset, CutLoopsCloseAsPlainScan)
{
    std::mt19937 rng(20261220);
    mat_cont_struc *square = off_poly_pts({{900000, 900000}, {900000, 901000}, {901000, 901000}, {901000, 900000}});
    ASSERT_TRUE(square);
    Freer f{square};
    const int count = test_case_count(300, 60);
    size_t kept = 0;
    for (int t = 0; t < count; t++) {
        std::vector<point> walk = {{0, 0}};
        const int n = 20 + (int)(rng() % 200);
        for (int k = 0; k < n; k++) {
            const int kind = (int)(rng() % 7);
            const point p = walk.back();
            if (kind == 6 && walk.size() > 3) {
                /* Onto an earlier step or a few units off it, and on
                 * across it by a tiny step half the time: the next edge
                 * crosses the line at or near its start. */
                const size_t j = rng() % (walk.size() - 2);
                const point a = walk[j], b = walk[j + 1];
                const double u = (double)(rng() % 1001) / 1000;
                const int off = rng() % 2 ? 1 : 6;
                const point q = {(int)lround(a.x + u * (b.x - a.x)), (int)lround(a.y + u * (b.y - a.y))};
                const point s = {q.x + (int)(rng() % (2 * off + 1)) - off, q.y + (int)(rng() % (2 * off + 1)) - off};
                walk.push_back(s);
                if (rng() % 2)
                    walk.push_back({q.x + (q.x - s.x) + (int)(rng() % 3) - 1, q.y + (q.y - s.y) + (int)(rng() % 3) - 1});
                continue;
            }
            const double len = kind <= 1 ? 2 + rng() % 11 : kind <= 3 ? 20 + rng() % 400 : 1000 + rng() % 8000;
            double a = 2 * M_PI * (double)(rng() % 3600) / 3600;
            if (hypot(p.x, p.y) > 20000)
                a = atan2(-p.y, -p.x) + (a - M_PI) / 4; /* back toward the middle */
            walk.push_back({p.x + (int)lround(len * cos(a)), p.y + (int)lround(len * sin(a))});
        }
        if (t % 3 == 0)
            walk.push_back(walk[0]); /* closing on the start */
        SCOPED_TRACE("walk " + std::to_string(t));
        /* Tolerances 10, 50 and 100: with the smallest, a crossing can lie
         * far enough from the start of a tiny edge to cut a loop there. */
        const double tol_d = t % 3 == 0 ? 20 : t % 3 == 1 ? 100 : 1000;
        kept += expect_walk_as_plain_scan(walk, square, tol_d);
    }
    EXPECT_GT(kept, (size_t)count);
}

/* The search passes over the pair of the line's last record and a new
 * segment that follows it when the two meet only at their shared end.
 * Walks that turn back along their last step (exactly, or a few units
 * off), run along the axes and zigzag at sharp angles: the line and every
 * kept loop equal those of the plain scan record for record.  (Checked by
 * mutation: passing over every pair of following segments, or also over
 * exactly opposite ones of short steps, fails here.) */
TEST_F(VecOffset, FollowingSegmentsTurningBackAsPlainScan)
{
    std::mt19937 rng(20261223);
    mat_cont_struc *square = off_poly_pts({{900000, 900000}, {900000, 901000}, {901000, 901000}, {901000, 900000}});
    ASSERT_TRUE(square);
    Freer f{square};
    const int count = test_case_count(200, 40);
    size_t kept = 0;
    for (int t = 0; t < count; t++) {
        std::vector<point> walk = {{0, 0}};
        const int n = 10 + (int)(rng() % 80);
        for (int k = 0; k < n; k++) {
            const point p = walk.back();
            const int kind = (int)(rng() % 5);
            if (kind == 0 && walk.size() > 1) {
                /* Back along the last step, by a part of it or beyond its
                 * start: exactly on its line (whole multiples of its
                 * reduced direction) or a few units off. */
                const point q = walk[walk.size() - 2];
                const int dx = q.x - p.x, dy = q.y - p.y, g = std::gcd(std::abs(dx), std::abs(dy));
                if (g >= 2 && rng() % 2) {
                    const int j = 1 + (int)(rng() % (unsigned)(g + g / 2));
                    walk.push_back({p.x + j * (dx / g), p.y + j * (dy / g)});
                    continue;
                }
                const double u = 0.2 + (double)(rng() % 1000) / 800;
                const int off = (int)(rng() % 7) - 3;
                walk.push_back({(int)lround(p.x + u * dx) + off, (int)lround(p.y + u * dy) - off});
                continue;
            }
            if (kind == 3) {
                /* A step along a direction of small integers, so that the
                 * next can turn back exactly on it. */
                static const int dirs[][2] = {{3, 4}, {5, -12}, {1, 1}, {-2, 1}, {7, 3}, {-4, -9}};
                const int *d = dirs[rng() % 6];
                const int m = (20 + (int)(rng() % 280)) * (rng() % 2 ? 1 : -1);
                walk.push_back({p.x + m * d[0], p.y + m * d[1]});
                continue;
            }
            const int len = 50 + (int)(rng() % 6000);
            if (kind == 1) {
                const int dir = (int)(rng() % 4);
                walk.push_back({p.x + (dir == 0 ? len : dir == 1 ? -len : 0), p.y + (dir == 2 ? len : dir == 3 ? -len : 0)});
                continue;
            }
            double a = 2 * M_PI * (double)(rng() % 3600) / 3600;
            if (hypot(p.x, p.y) > 15000)
                a = atan2(-p.y, -p.x) + (a - M_PI) / 4;
            walk.push_back({p.x + (int)lround(len * cos(a)), p.y + (int)lround(len * sin(a))});
        }
        SCOPED_TRACE("walk " + std::to_string(t));
        const double tol_d = t % 2 == 0 ? 100 : 1000;
        kept += expect_walk_as_plain_scan(walk, square, tol_d);
    }
    EXPECT_GT(kept, (size_t)count / 4);
}

/* The loop screening passes over segment-arc pairs by their distance
 * taken in doubles, lowers the thinness test to a vertex test, and finds a
 * loop's inclusion along the occupied cells of its grid row: on crenellated
 * rings with arcs bulging both ways, offset by distances from a tenth to
 * one and a half notch depths, both signs, every result, status and record
 * equals that of the full measure of every loop.  (Checked by mutation: a
 * segment-arc distance 300 units too large, a vertex test at a quarter of
 * the stroke's half width, and a row walk that skips its first or last
 * cell each fail here.) */
TEST_F(VecOffset, ArcLoopScreeningMatchesFullMeasure)
{
    std::mt19937 rng(77);
    const int count = test_case_count(120, 30);
    for (int t = 0; t < count; t++) {
        mat_cont_struc *poly = crenellated(rng, 64 + (int)(rng() % 100), 300 + (int)(rng() % 5000));
        ASSERT_TRUE(poly) << t;
        Freer f{poly};
        const double d = (200 + (double)(rng() % 3000)) * ((rng() & 1) ? 1 : -1);
        SCOPED_TRACE("case " + std::to_string(t) + " d " + std::to_string(d));
        expect_fast_equals_plain(poly, d);
    }
}

/* The edges that a walk over the cells of the box meets through the grid
 * held for the input, in order; with literal, by the literal walk. */
std::vector<int> grid_walk(double x0, double y0, double x1, double y1, int cap, bool literal)
{
    std::vector<int> out((size_t)cap);
    mat_vec_test_literal_grid(literal ? 1 : 0);
    const int n = mat_vec_test_grid_walk(x0, y0, x1, y1, out.data(), cap);
    mat_vec_test_literal_grid(0);
    out.resize((size_t)std::max(n, 0));
    return out;
}

/* The measure grid's walks through the rows' sorted entries meet the same
 * edges in the same order as the literal walk (each cell's edges found by
 * testing every edge), on outlines with arcs and with cells set by the mean
 * edge or by the reach, for boxes inside, across and beyond the grid, flat
 * ones included; and the offsets that query the grid come out the same
 * either way (status, checks, records). */
TEST_F(VecOffset, MeasureGridWalksMatchLiteralWalk)
{
    std::mt19937 rng(20261216);
    const int kCases = test_case_count(36, 8);
    const int reaches[] = {0, 1000, 30000, 400000};
    long long met = 0;
    for (int t = 0; t < kCases; t++) {
        mat_cont_struc *poly = nullptr;
        if (t % 2 == 0) {
            poly = crenellated(rng, 64 + (int)(rng() % 200), 500 + (int)(rng() % 5000));
        } else {
            std::vector<point> pts = random_star(rng, 64 + (int)(rng() % 96), 20000, 200000, 0);
            if (t % 4 == 3)
                std::reverse(pts.begin(), pts.end());
            poly = off_poly_pts(pts);
        }
        ASSERT_TRUE(poly) << t;
        Freer f{poly};
        const int nedge = poly->e.poly.nedge;
        const int reach = reaches[(size_t)t % 4];
        SCOPED_TRACE("case " + std::to_string(t) + " reach " + std::to_string(reach));
        ASSERT_EQ(mat_vec_measure_index_begin(poly, reach), 0);
        const limits lb = MAT_POLY_LIM(poly)->e.lim.limits;
        const double w = (double)lb.x_max - lb.x_min, h = (double)lb.y_max - lb.y_min;
        std::uniform_real_distribution<double> u01(0, 1);
        for (int q = 0; q < 40; q++) {
            const double cx = lb.x_min - 0.2 * w + 1.4 * w * u01(rng), cy = lb.y_min - 0.2 * h + 1.4 * h * u01(rng);
            double rx = 0.1 * w * u01(rng), ry = 0.1 * h * u01(rng);
            if (q % 8 == 0)
                rx = w, ry = h; /* the whole grid and beyond */
            else if (q % 8 == 1)
                ry = 0; /* one row, as the inclusion walks */
            else if (q % 8 == 2)
                rx = 0;
            const std::vector<int> fast = grid_walk(cx - rx, cy - ry, cx + rx, cy + ry, nedge, false);
            const std::vector<int> literal = grid_walk(cx - rx, cy - ry, cx + rx, cy + ry, nedge, true);
            ASSERT_EQ(fast, literal) << "query " << q;
            met += (long long)fast.size();
        }
        mat_vec_measure_index_end();
        EXPECT_EQ(mat_vec_test_grid_walk(0, 0, 1, 1, nullptr, 0), -1);

        const double d = (300 + (double)(rng() % 4000)) * ((rng() & 1) ? 1 : -1);
        mat_vec_test_literal_grid(1);
        const OffsetRun literal = offset_run(poly, d, false);
        mat_vec_test_literal_grid(0);
        const OffsetRun fast = offset_run(poly, d, false);
        EXPECT_EQ(fast.status, literal.status);
        EXPECT_EQ(fast.checks, literal.checks);
        ASSERT_EQ(fast.recs.size(), literal.recs.size());
        if (!fast.recs.empty()) {
            EXPECT_EQ(memcmp(fast.recs.data(), literal.recs.data(), fast.recs.size() * sizeof(mat_cont_struc)), 0);
        }
    }
    EXPECT_GT(met, 1000); /* the walks did meet edges */
}

/* A saw-toothed base of many short edges under two long sides: the long
 * sides' boxes span most of the grid's cells, more entries than the grid
 * takes, so the input is measured directly, with the same result. */
TEST_F(VecOffset, GridOfTooManyEntriesGivesWayToDirectMeasure)
{
    std::vector<point> pts;
    const int teeth = 4000, step = 20, apex = 80000;
    for (int i = 0; i < teeth; i++) {
        pts.push_back({i * step, 0});
        pts.push_back({i * step + step / 2, -step / 2});
    }
    pts.push_back({teeth * step, 0});
    pts.push_back({teeth * step / 2, apex});
    mat_cont_struc *poly = off_poly_pts(pts);
    ASSERT_TRUE(poly);
    Freer f{poly};
    ASSERT_EQ(mat_vec_measure_index_begin(poly, 20), 0);
    EXPECT_EQ(mat_vec_test_grid_walk(0, 0, 1, 1, nullptr, 0), -1); /* no grid held */
    mat_vec_measure_index_end();
    for (double d : {20.0, -20.0}) {
        const OffsetRun plain = offset_run(poly, d, true);
        const OffsetRun fast = offset_run(poly, d, false);
        EXPECT_EQ(plain.status, 0) << d;
        EXPECT_FALSE(plain.recs.empty()) << d;
        EXPECT_EQ(fast.status, plain.status) << d;
        ASSERT_EQ(fast.recs.size(), plain.recs.size()) << d;
        if (!fast.recs.empty()) {
            EXPECT_EQ(memcmp(fast.recs.data(), plain.recs.data(), fast.recs.size() * sizeof(mat_cont_struc)), 0) << d;
        }
    }
}


/* One segment corner joined in the search mode asked for: the line holds
 * `recs` (the last one is joined to nw), the kept true lines those of the
 * input segments in `noted` (offset by dn; head flags as given), the corner
 * length L. */
struct CornerRun {
    int status = 0;
    mat_vec_join_res res;
    size_t records = 0;
};

CornerRun join_corner(std::vector<mat_cont_struc> recs, const mat_cont_struc &nw,
                      const std::vector<std::pair<mat_cont_struc, char>> &noted, double d, double dn, double L,
                      bool plain)
{
    CornerRun r;
    memset(&r.res, 0x5a, sizeof r.res);
    const double saved_len = mat_vec_corner_len;
    mat_vec_set_tolerances(d);
    mat_vec_corner_len = L;
    mat_vec_exact_reset();
    for (const auto &n : noted)
        mat_vec_exact_note(&n.first, dn, n.second);
    mat_vec_test_plain_search(plain ? 1 : 0);
    log_recorder::clear();
    sa line = {SA_MAGIC, (int)recs.size(), (int)recs.size(), recs.data()};
    r.status = mat_vec_join_segs(&line, &recs.back(), &nw, d, &r.res);
    r.records = log_recorder::records().size();
    mat_vec_test_plain_search(0);
    mat_vec_reset_tolerances();
    mat_vec_corner_len = saved_len;
    return r;
}

/* A corner goes to the crossing of the true lines of the edges its
 * segments came from, also when another kept line (a parallel one a little
 * off, kept before or after, among the last lines or the start's, or the
 * same line kept twice) passes within the rounding of the stored segment:
 * the nearer line is taken.  The corner is the crossing in doubles of
 * y = d and the second edge's line moved by d. */
TEST_F(VecOffset, CornerTakesNearestKeptLine)
{
    const double d = 1000;
    const mat_cont_struc in1 = mat_cont_seg_rec({0, 0}, {100000, 0});
    const mat_cont_struc in2 = mat_cont_seg_rec({100000, 0}, {130000, 100000});
    mat_seg o1, o2;
    ASSERT_EQ(mat__vec_offset_seg(&in1.e.seg, d, 1, &o1), 0);
    ASSERT_EQ(mat__vec_offset_seg(&in2.e.seg, d, 1, &o2), 0);
    const double len2 = hypot(30000.0, 100000.0), ux = 30000 / len2, uy = 100000 / len2;
    const double t = (d - ux * d) / uy;
    const point want = {mat_round(100000 - uy * d + t * ux), 1000};
    struct {
        double decoy; /* offset of the other line from the true one */
        bool before;  /* kept before the true line */
        char head;    /* kept among the start's lines */
    } cases[] = {{0.6, false, 0}, {0.6, true, 0}, {-0.6, false, 0}, {0.3, false, 1}, {0.3, true, 1}, {0.0, false, 1}};
    const double saved_len = mat_vec_corner_len;
    for (const auto &c : cases) {
        mat_vec_set_tolerances(d);
        mat_vec_corner_len = 3 * d;
        mat_vec_exact_reset();
        if (c.before)
            mat_vec_exact_note(&in1, d + c.decoy, c.head);
        mat_vec_exact_note(&in1, d, 0);
        if (!c.before)
            mat_vec_exact_note(&in1, d + c.decoy, c.head);
        mat_vec_exact_note(&in2, d, 0);
        mat_cont_struc last = mat_cont_seg_rec(o1.ps, o1.pe), nw = mat_cont_seg_rec(o2.ps, o2.pe);
        sa line = {SA_MAGIC, 1, 1, &last};
        mat_vec_join_res res;
        const int st = mat_vec_join_segs(&line, &last, &nw, d, &res);
        mat_vec_reset_tolerances();
        mat_vec_corner_len = saved_len;
        ASSERT_EQ(st, 0);
        EXPECT_TRUE(pt_eq_test(res.second.e.seg.ps, want))
            << c.decoy << " " << c.before << " " << (int)c.head << ": (" << res.second.e.seg.ps.x << ","
            << res.second.e.seg.ps.y << ") want (" << want.x << "," << want.y << ")";
    }
}

/* Segment corners whose true lines' crossing settles the corner skip the
 * exact crossing of the prolonged segments: on random corners (convex and
 * concave, nearly straight and nearly reversed turns, tiny edges, short
 * remainders of long offsets as loop cuts leave them, corner lengths that
 * end the prolongations just before or after the crossing, coordinates
 * about 2^29 and 2^30, true lines a little off or missing) status,
 * records and the joined segments equal those of the literal path bit for
 * bit.  (Checked by mutation: taking crossings up to 3 units outside the
 * prolongations, or a move bound of sqrt(80) instead of sqrt(63), each
 * fails here.) */
TEST_F(VecOffset, SegmentCornersMatchLiteralJoin)
{
    std::mt19937 rng(20261215);
    const int count = test_case_count(40000, 4000);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (double)(rng() % 1000001) / 1000000.0; };
    int compared = 0;
    for (int t = 0; t < count; t++) {
        /* Input corner p0 -> p1 -> p2. */
        double base = 0;
        switch (rng() % 8) {
        case 0: base = uni(-1, 1) * 1073741824.0; break; /* about 2^30 */
        case 1: base = (rng() & 1 ? 1 : -1) * uni(536860000, 536880000); break; /* about 2^29 */
        default: base = uni(-1, 1) * 1e6; break;
        }
        const double len1 = rng() % 4 == 0 ? uni(1, 40) : uni(40, 200000);
        const double len2 = rng() % 4 == 0 ? uni(1, 40) : uni(40, 200000);
        const double a1 = uni(0, 2 * M_PI);
        double turn;
        switch (rng() % 6) {
        case 0: turn = uni(-1, 1) * pow(10, -uni(1, 7)); break;                       /* nearly straight */
        case 1: turn = (rng() & 1 ? 1 : -1) * (M_PI - pow(10, -uni(0.5, 7))); break; /* nearly reversed */
        case 2: turn = (rng() & 1 ? 1 : -1) * (rng() & 1 ? uni(0.01, 0.3) : M_PI - uni(0.01, 0.3)); break;
        default: turn = uni(-M_PI, M_PI); break;
        }
        const double a2 = a1 + turn;
        const point p0 = {mat_round(base + uni(-1e5, 1e5)), mat_round(uni(-1, 1) * (rng() % 3 ? 1e6 : 1073741000.0))};
        const point p1 = {mat_round(p0.x + len1 * cos(a1)), mat_round(p0.y + len1 * sin(a1))};
        const point p2 = {mat_round(p1.x + len2 * cos(a2)), mat_round(p1.y + len2 * sin(a2))};
        const double d = (rng() & 1 ? 1 : -1) * uni(100, 30000);
        mat_cont_struc in1 = mat_cont_seg_rec(p0, p1), in2 = mat_cont_seg_rec(p1, p2);
        mat_seg o1, o2;
        if (pt_eq_test(p0, p1) || pt_eq_test(p1, p2) || mat__vec_offset_seg(&in1.e.seg, d, 1, &o1) != 0 ||
            mat__vec_offset_seg(&in2.e.seg, d, 1, &o2) != 0)
            continue;
        mat_cont_struc last = mat_cont_seg_rec(o1.ps, o1.pe), nw = mat_cont_seg_rec(o2.ps, o2.pe);
        if (rng() % 3 == 0) {
            /* A short remainder of the first offset, as a loop cut leaves it. */
            const double keep = uni(1, 300), l1 = hypot((double)o1.pe.x - o1.ps.x, (double)o1.pe.y - o1.ps.y);
            if (l1 > keep)
                last.e.seg.ps = {mat_round(o1.pe.x - (o1.pe.x - (double)o1.ps.x) * keep / l1),
                                 mat_round(o1.pe.y - (o1.pe.y - (double)o1.ps.y) * keep / l1)};
        }
        if (rng() % 8 == 0)
            nw.e.seg.ps = {nw.e.seg.ps.x + (int)(rng() % 5) - 2, nw.e.seg.ps.y + (int)(rng() % 5) - 2};
        /* Corner length: the usual factors of |d|, or one that ends the
         * prolongations within a few units of the crossing. */
        double L = fabs(d) * (rng() % 2 ? sqrt(8.0) : uni(2.8, 11.5));
        if (rng() % 3 == 0) {
            const double l1 = hypot((double)o1.pe.x - o1.ps.x, (double)o1.pe.y - o1.ps.y);
            const double l2 = hypot((double)o2.pe.x - o2.ps.x, (double)o2.pe.y - o2.ps.y);
            const double ux = (o1.pe.x - (double)o1.ps.x) / l1, uy = (o1.pe.y - (double)o1.ps.y) / l1;
            const double vx = (o2.pe.x - (double)o2.ps.x) / l2, vy = (o2.pe.y - (double)o2.ps.y) / l2;
            const double den = ux * vy - uy * vx;
            if (fabs(den) > 1e-12) {
                const double s = ((o2.ps.x - (double)o1.pe.x) * vy - (o2.ps.y - (double)o1.pe.y) * vx) / den;
                const double u = ((o2.ps.x - (double)o1.pe.x) * uy - (o2.ps.y - (double)o1.pe.y) * ux) / den;
                L = std::max(fabs(s), fabs(u)) + uni(-6, 4);
            }
        } else if (rng() % 50 == 0)
            L = uni(1e8, 3e9);
        if (!(L > 0))
            L = 1;
        /* True lines a little off the stored segments move their crossing
         * from the corner found by up to several units at sharp turns. */
        const double dn = rng() % 2 ? d : d + uni(-0.35, 0.35);
        std::vector<std::pair<mat_cont_struc, char>> noted;
        if (rng() % 10)
            noted.push_back({in1, (char)(rng() % 4 == 0)});
        if (rng() % 10)
            noted.push_back({in2, (char)0});
        if (rng() % 4 == 0)
            noted.push_back({mat_cont_seg_rec(p1, p0), (char)(rng() & 1)});
        std::vector<mat_cont_struc> recs;
        if (rng() % 4 == 0)
            recs.push_back(mat_cont_seg_rec(nw.e.seg.ps, nw.e.seg.pe)); /* a closing corner */
        recs.push_back(last);
        const CornerRun fast = join_corner(recs, nw, noted, d, dn, L, false),
                        plain = join_corner(recs, nw, noted, d, dn, L, true);
        SCOPED_TRACE("case " + std::to_string(t));
        ASSERT_EQ(fast.status, plain.status);
        ASSERT_EQ(fast.records, plain.records);
        ASSERT_EQ(memcmp(&fast.res, &plain.res, sizeof fast.res), 0)
            << "(" << p0.x << "," << p0.y << ") (" << p1.x << "," << p1.y << ") (" << p2.x << "," << p2.y
            << ") d " << d << " L " << L;
        compared++;
    }
    EXPECT_GT(compared, count / 2);
}


/* A corner judged from the crossing of the stored segments' own lines,
 * before prolonging them, equals the literal join at the edges of that
 * judgement: short remainders of both offsets (whose prolongations turn
 * the most), turns whose sine is about 0.2 and about 1, true lines off by
 * up to 0.4, and corner lengths that end a prolongation within a few units
 * of the crossing.  (Checked by mutation: no spread, no margin to the
 * ends of the prolongations, or a move bound of sqrt(72) instead of
 * sqrt(63), each fails here.) */
TEST_F(VecOffset, UnprolongedCornersMatchLiteralJoin)
{
    std::mt19937 rng(20261216);
    const int count = test_case_count(30000, 3000);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (double)(rng() % 1000001) / 1000000.0; };
    auto towards = [](point from, point to, double keep) {
        const double l = hypot((double)to.x - from.x, (double)to.y - from.y);
        return point{mat_round(to.x - (to.x - (double)from.x) * keep / l),
                     mat_round(to.y - (to.y - (double)from.y) * keep / l)};
    };
    int compared = 0;
    for (int t = 0; t < count; t++) {
        const double a1 = uni(0, 2 * M_PI), small = uni(0.1, 0.3);
        double turn;
        switch (rng() % 3) {
        case 0: turn = small; break;
        case 1: turn = M_PI - small; break;
        default: turn = uni(0.3, M_PI - 0.3); break;
        }
        const double a2 = a1 + (rng() & 1 ? turn : -turn);
        const double len1 = uni(300, 20000), len2 = uni(300, 20000);
        const point p1 = {mat_round(uni(-1e6, 1e6)), mat_round(uni(-1e6, 1e6))};
        const point p0 = {mat_round(p1.x - len1 * cos(a1)), mat_round(p1.y - len1 * sin(a1))};
        const point p2 = {mat_round(p1.x + len2 * cos(a2)), mat_round(p1.y + len2 * sin(a2))};
        const double d = (rng() & 1 ? 1 : -1) * uni(100, 3000);
        const mat_cont_struc in1 = mat_cont_seg_rec(p0, p1), in2 = mat_cont_seg_rec(p1, p2);
        mat_seg o1, o2;
        if (mat__vec_offset_seg(&in1.e.seg, d, 1, &o1) != 0 || mat__vec_offset_seg(&in2.e.seg, d, 1, &o2) != 0)
            continue;
        mat_cont_struc last = mat_cont_seg_rec(o1.ps, o1.pe), nw = mat_cont_seg_rec(o2.ps, o2.pe);
        if (rng() % 4)
            last.e.seg.ps = towards(o1.pe, o1.ps, uni(2, 60));
        if (rng() % 4)
            nw.e.seg.pe = towards(o2.ps, o2.pe, uni(2, 60));
        if (pt_eq_test(last.e.seg.ps, last.e.seg.pe) || pt_eq_test(nw.e.seg.ps, nw.e.seg.pe))
            continue;
        /* The distances from the stored ends to the crossing of the stored
         * lines: a corner length about one of them ends that prolongation
         * next to the crossing. */
        const mat_seg &sa = last.e.seg, &sb = nw.e.seg;
        const double ux = (double)sa.pe.x - sa.ps.x, uy = (double)sa.pe.y - sa.ps.y;
        const double vx = (double)sb.pe.x - sb.ps.x, vy = (double)sb.pe.y - sb.ps.y;
        const double den = ux * vy - uy * vx;
        double L = fabs(d) * uni(1, 4);
        if (fabs(den) > 1e-9 && rng() % 4) {
            const double s = ((sb.ps.x - (double)sa.pe.x) * vy - (sb.ps.y - (double)sa.pe.y) * vx) / den;
            const double u = ((sb.ps.x - (double)sa.pe.x) * uy - (sb.ps.y - (double)sa.pe.y) * ux) / den;
            L = (rng() & 1 ? fabs(s) * hypot(ux, uy) : fabs(u) * hypot(vx, vy)) + uni(-4, 3);
        }
        if (!(L > 0))
            L = 1;
        const double dn = d + uni(-0.4, 0.4);
        const std::vector<std::pair<mat_cont_struc, char>> noted = {{in1, (char)0}, {in2, (char)0}};
        const std::vector<mat_cont_struc> recs = {last};
        const CornerRun fast = join_corner(recs, nw, noted, d, dn, L, false),
                        plain = join_corner(recs, nw, noted, d, dn, L, true);
        SCOPED_TRACE("case " + std::to_string(t));
        ASSERT_EQ(fast.status, plain.status);
        ASSERT_EQ(fast.records, plain.records);
        ASSERT_EQ(memcmp(&fast.res, &plain.res, sizeof fast.res), 0)
            << "(" << p0.x << "," << p0.y << ") (" << p1.x << "," << p1.y << ") (" << p2.x << "," << p2.y
            << ") d " << d << " L " << L;
        compared++;
    }
    EXPECT_GT(compared, count / 2);
}


/* The fold pass takes the length of a middle segment only when its larger
 * coordinate difference leaves it possibly short, passes over a segment
 * that the next one runs on from, finds the live edge before the middle
 * one without a search, and the spike test skips corners whose dot product
 * signs rule it out (a middle arc by its chord): on rings of long edges
 * with short steps about the short limit (a hundredth of the distance),
 * spikes, arcs that turn back and nearly straight runs, the pass leaves the
 * same records as in the plain mode, which takes every length and test.
 * (Checked by mutation: a limit one unit smaller, skipping corners that
 * turn back by less than 120 degrees, ruling out every middle arc, or
 * taking a cut edge for the live one before the next, each fails here.) */
TEST_F(VecOffset, FoldPassMatchesPlainMode)
{
    std::mt19937 rng(424242);
    const int count = test_case_count(1000, 100);
    for (int t = 0; t < count; t++) {
        const double d = (rng() & 1 ? 1 : -1) * (double)(1000 + rng() % 30000);
        const double lim = 0.01 * fabs(d);
        std::vector<point> pts;
        double a = 0, x = 0, y = 0;
        const int n = 6 + (int)(rng() % 30);
        for (int k = 0; k < n; k++) {
            double step;
            switch (rng() % 4) {
            case 0: step = lim + (double)(rng() % 5) - 2; break; /* about the limit */
            case 1: step = 1 + rng() % 20; break;
            default: step = 2000 + rng() % 50000; break;
            }
            a += (rng() % 3 == 0) ? M_PI - 0.01 * (rng() % 20) : 0.3 * ((double)(rng() % 21) - 10) / 10;
            x += step * cos(a);
            y += step * sin(a);
            pts.push_back({mat_round(x), mat_round(y)});
        }
        /* Some edges bulge into arcs, flat or deep, to either side. */
        std::vector<OffEdge> edges;
        for (size_t k = 0; k < pts.size(); k++) {
            OffEdge oe{pts[k]};
            const point q = pts[(k + 1) % pts.size()];
            const double cx = q.x - (double)pts[k].x, cy = q.y - (double)pts[k].y, c = hypot(cx, cy);
            if (rng() % 4 == 0 && c > 50) {
                const double h = (rng() & 1 ? 1 : -1) * c * (0.05 + 0.1 * (rng() % 30));
                oe.arc = true;
                oe.c = {mat_round((pts[k].x + q.x) / 2.0 - cy / c * h), mat_round((pts[k].y + q.y) / 2.0 + cx / c * h)};
                oe.cw = rng() & 1;
            }
            edges.push_back(oe);
        }
        mat_cont_struc *p1 = off_poly(edges), *p2 = off_poly(edges);
        if (!p1 || !p2) {
            if (p1)
                mat__cont_free(p1);
            if (p2)
                mat__cont_free(p2);
            continue;
        }
        Freer f1{p1}, f2{p2};
        const int fold_size = std::max(50, (int)(fabs(d) / 5));
        mat_vec_set_tolerances(d);
        const int st1 = mat_vec_fold_pass(p1, fold_size, d);
        mat_vec_test_plain_search(1);
        const int st2 = mat_vec_fold_pass(p2, fold_size, d);
        mat_vec_test_plain_search(0);
        mat_vec_reset_tolerances();
        SCOPED_TRACE("case " + std::to_string(t));
        ASSERT_EQ(st1, st2);
        ASSERT_EQ(p1->e.poly.nedge, p2->e.poly.nedge);
        ASSERT_EQ(memcmp(MAT_POLY_EDGE(p1, 0), MAT_POLY_EDGE(p2, 0), (size_t)p1->e.poly.nedge * sizeof(mat_cont_struc)),
                  0);
    }
}

} // namespace

/* The fold pass passes over corners where the next segment plainly runs
 * on in the middle one's direction: on outlines with Z-folds of every
 * angle (the middle edge turning back by 90 to 180 degrees, narrower and
 * wider than the fold size, on either side), straight splits and square
 * corners, the pass leaves the same records as the plain one, and the
 * whole offset equals the plain scan's. */
TEST_F(VecOffset, FoldPassShortcutMatchesPlainPass)
{
    std::mt19937 rng(20261219);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const int count = test_case_count(200, 40);
    int cut = 0;
    for (int t = 0; t < count; t++) {
        const double d = uni(2000, 20000) * ((rng() & 1) ? 1 : -1);
        const int fold = (int)(fabs(d) / 5);
        const double side = 400000;
        const point corners[4] = {{0, 0}, {(int)side, 0}, {(int)side, (int)side}, {0, (int)side}};
        std::vector<point> pts;
        for (int k = 0; k < 4; k++) {
            const point P = corners[k], Q = corners[(k + 1) % 4];
            const double ux = (Q.x - P.x) / side, uy = (Q.y - P.y) / side;
            pts.push_back(P);
            for (double at = uni(0.05, 0.2); at < 0.9; at += uni(0.1, 0.3)) {
                const double x = P.x + ux * side * at, y = P.y + uy * side * at;
                if (rng() % 3 == 0) { /* a straight split */
                    pts.push_back({(int)lround(x), (int)lround(y)});
                    continue;
                }
                /* back by `back` and sideways by `w`, then on along the edge */
                const double w = uni(0.2, 2.0) * fold * ((rng() & 1) ? 1 : -1);
                const double back = fabs(w) * pow(10, uni(-2, 1.5));
                pts.push_back({(int)lround(x), (int)lround(y)});
                pts.push_back({(int)lround(x - ux * back - uy * w), (int)lround(y - uy * back + ux * w)});
            }
        }
        if (t % 2)
            std::reverse(pts.begin(), pts.end());
        mat_cont_struc *poly = off_poly_pts(pts);
        if (!poly)
            continue; /* a fold crossing its neighbour */
        Freer f{poly};
        SCOPED_TRACE("case " + std::to_string(t) + " d " + std::to_string(d));
        std::vector<mat_cont_struc> got[2];
        for (int plain = 0; plain < 2; plain++) {
            mat_cont_struc *copy = nullptr;
            ASSERT_EQ(mat__cont_dup(poly, &copy), 0);
            Freer g{copy};
            mat_vec_test_plain_search(plain);
            const int st = mat_vec_fold_pass(copy, fold, d);
            mat_vec_test_plain_search(0);
            ASSERT_EQ(st, 0);
            got[plain].assign(copy, copy + copy->e.poly.nedge + 2);
        }
        ASSERT_EQ(got[0].size(), got[1].size());
        EXPECT_EQ(memcmp(got[0].data(), got[1].data(), got[0].size() * sizeof(mat_cont_struc)), 0);
        cut += (int)got[0].size() < poly->e.poly.nedge + 2;
        if (t % 10 == 0)
            expect_fast_equals_plain(poly, d);
    }
    EXPECT_GT(cut, count / 4);
}
