/* Contour validation: the violation kinds and marks on small fixtures,
 * stop_first, the size tests, an empty result, and memory refusals, which
 * must come back as statuses with nothing returned and nothing leaked. */
#include <gtest/gtest.h>

#include <geos_c.h>
#include <math.h>

#include <random>

#include <algorithm>
#include <array>
#include <tuple>
#include <set>
#include <utility>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "tov/tov_mem.h"

#include "support/refusing_manager.h"

#if defined(__SANITIZE_ADDRESS__)
#define CONT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONT_SANITIZED 1
#endif
#endif
#ifndef CONT_SANITIZED
#define CONT_SANITIZED 0
#endif

namespace {

/* The refusing manager serves every block of this program, so that a
 * refusal can be placed on any allocation of the validation. */
const int manager_installed = (refusing_manager::install(), 0);

struct Result {
    int st = -1;
    std::vector<int> kinds;
    std::vector<shape> marks;
    bool null_arrays = false;
};

Result validate(const mat_cont_struc *c, int stop_first, int small_size, int small_type, int narrow_tol,
                int short_len)
{
    Result r;
    int n = -1;
    int *types = nullptr;
    shape *marks = nullptr;
    r.st = mat__cont_validate_control(c, stop_first, small_size, small_type, narrow_tol, short_len, 0, &n, &types,
                                      &marks);
    if (r.st == 0) {
        for (int i = 0; i < n; i++) {
            r.kinds.push_back(types[i]);
            r.marks.push_back(marks[i]);
        }
        r.null_arrays = types == nullptr && marks == nullptr;
        if (types)
            tov__mem_free(types, 1, __FILE__, __LINE__);
        if (marks)
            tov__mem_free(marks, 1, __FILE__, __LINE__);
    }
    return r;
}

int count_kind(const Result &r, int kind) { return (int)std::count(r.kinds.begin(), r.kinds.end(), kind); }

void expect_rect(const shape &m, int x0, int y0, int x1, int y1)
{
    EXPECT_EQ(m.type, MAT_SHAPE_RECT);
    EXPECT_EQ(m.s.rect.pll.x, x0);
    EXPECT_EQ(m.s.rect.pll.y, y0);
    EXPECT_EQ(m.s.rect.w, x1 - x0);
    EXPECT_EQ(m.s.rect.h, y1 - y0);
}

} // namespace

TEST(ContValid, PlacementOfIslandsAndHoles)
{
    ASSERT_EQ(manager_installed, 0);
    log_clear();
    /* A contour whose only polygon is a hole: one kind 3 marked by its box. */
    mat_cont_struc *lone = fx_cont({fx_rect(100, 200, 700, 900, false)});
    Result r = validate(lone, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    ASSERT_EQ(r.kinds, std::vector<int>{MAT_CONT_VIOL_HOLE_INSIDE});
    expect_rect(r.marks[0], 100, 200, 700, 900);
    mat__cont_free(lone);

    /* A free-standing hole is its own single polygon. */
    mat_cont_struc *hole = fx_rect(0, 0, 50, 60, false);
    r = validate(hole, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    ASSERT_EQ(r.kinds, std::vector<int>{MAT_CONT_VIOL_HOLE_INSIDE});
    expect_rect(r.marks[0], 0, 0, 50, 60);
    mat__cont_free(hole);

    /* An island in a hole of another island is in place: no violation at
     * all, and both arrays null. */
    mat_cont_struc *nested = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(2000, 2000, 8000, 8000, false),
                                      fx_rect(4000, 4000, 6000, 6000, true)});
    r = validate(nested, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    EXPECT_TRUE(r.kinds.empty());
    EXPECT_TRUE(r.null_arrays);
    mat__cont_free(nested);

    /* An island inside an island (no hole between): the inner probe is
     * covered twice, so the inner island is outside. */
    mat_cont_struc *doubled = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(4000, 4000, 6000, 6000, true)});
    r = validate(doubled, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    ASSERT_EQ(r.kinds, std::vector<int>{MAT_CONT_VIOL_ISLAND_OUTSIDE});
    expect_rect(r.marks[0], 4000, 4000, 6000, 6000);
    mat__cont_free(doubled);

    /* A hole outside every island is in place as far as the placement test
     * goes; a hole in a hole is inside. */
    mat_cont_struc *hh = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(2000, 2000, 8000, 8000, false),
                                  fx_rect(4000, 4000, 6000, 6000, false)});
    r = validate(hh, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    ASSERT_EQ(r.kinds, std::vector<int>{MAT_CONT_VIOL_HOLE_INSIDE});
    expect_rect(r.marks[0], 4000, 4000, 6000, 6000);
    mat__cont_free(hh);
    EXPECT_TRUE(log_records().empty());
}

TEST(ContValid, CrossingsAndStopFirst)
{
    /* Two overlapping islands cross at (1000, 500) and (500, 1000). */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 1000, true), fx_rect(500, 500, 1500, 1500, true)});
    Result r = validate(c, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    std::set<std::pair<int, int>> pts;
    for (size_t i = 0; i < r.kinds.size(); i++)
        if (r.kinds[i] == MAT_CONT_VIOL_CROSSING) {
            EXPECT_EQ(r.marks[i].type, MAT_SHAPE_POINT);
            pts.insert({r.marks[i].s.point.x, r.marks[i].s.point.y});
        }
    EXPECT_EQ(pts, (std::set<std::pair<int, int>>{{1000, 500}, {500, 1000}}));
    /* the crossings between polygons come first */
    ASSERT_GE(r.kinds.size(), 2u);
    EXPECT_EQ(r.kinds[0], MAT_CONT_VIOL_CROSSING);
    EXPECT_EQ(r.kinds[1], MAT_CONT_VIOL_CROSSING);

    Result one = validate(c, 1, 0, 0, 0, 0);
    ASSERT_EQ(one.st, 0);
    ASSERT_EQ(one.kinds, std::vector<int>{MAT_CONT_VIOL_CROSSING});
    EXPECT_TRUE(pts.count({one.marks[0].s.point.x, one.marks[0].s.point.y}));
    mat__cont_free(c);

    /* A figure eight crosses itself once, at (500, 500). */
    mat_cont_struc *eight = fx_poly_pts({{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}, true);
    r = validate(eight, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    ASSERT_EQ(count_kind(r, MAT_CONT_VIOL_CROSSING), 1);
    EXPECT_EQ(r.marks[0].s.point.x, 500);
    EXPECT_EQ(r.marks[0].s.point.y, 500);
    mat__cont_free(eight);
}

TEST(ContValid, SizeTests)
{
    struct Case {
        int w, h, size, type;
        bool small;
    } cases[] = {
        {100, 100, 100, 2, true},   /* area 10,000 = size squared */
        {100, 101, 100, 2, false},  /* 10,100 */
        {50, 5000, 100, 0, true},   /* one side small */
        {50, 5000, 100, 1, false},  /* both needed */
        {90, 100, 100, 1, true},
        {10, 10, 100, 3, false},    /* unknown type: never */
        {10, 10, 0, 0, false},      /* size 0 switches the test off */
    };
    for (const Case &k : cases) {
        mat_cont_struc *p = fx_rect(0, 0, k.w, k.h, true);
        Result r = validate(p, 0, k.size, k.type, 0, 0);
        ASSERT_EQ(r.st, 0);
        EXPECT_EQ(count_kind(r, MAT_CONT_VIOL_SMALL), k.small ? 1 : 0) << k.w << "x" << k.h << " " << k.type;
        if (k.small)
            expect_rect(r.marks[0], 0, 0, k.w, k.h);
        mat__cont_free(p);
    }

    /* With stop_first a lone hole reports its placement and its size. */
    mat_cont_struc *hole = fx_rect(0, 0, 50, 50, false);
    Result r = validate(hole, 1, 100, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    EXPECT_EQ(r.kinds, (std::vector<int>{MAT_CONT_VIOL_HOLE_INSIDE, MAT_CONT_VIOL_SMALL}));
    mat__cont_free(hole);
}

TEST(ContValid, EdgeChecksAndArguments)
{
    /* A short edge (length 10) is reported as kind 8 when short_len is above
     * it, and not at all with the test off. */
    mat_cont_struc *p = fx_poly_pts({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 10}, {1000, 0}}, true);
    Result r = validate(p, 0, 0, 0, 0, 50);
    ASSERT_EQ(r.st, 0);
    EXPECT_EQ(count_kind(r, MAT_CONT_VIOL_SHORT_EDGE), 1);
    r = validate(p, 0, 0, 0, 0, 0);
    ASSERT_EQ(r.st, 0);
    EXPECT_TRUE(r.kinds.empty());
    /* a narrow tolerance below 100 runs the narrow check with distance 0 */
    r = validate(p, 0, 0, 0, 99, 0);
    ASSERT_EQ(r.st, 0);
    EXPECT_EQ(count_kind(r, MAT_CONT_VIOL_NARROW_EDGE), 0);

    log_clear();
    int n = 7, *types = (int *)8;
    shape *marks = (shape *)8;
    EXPECT_EQ(mat__cont_validate_control(p, 0, 0, 0, 0, 0, 0, nullptr, &types, &marks), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(num_violations) > 1000)"), 1);
    EXPECT_EQ(mat__cont_validate_control(p, 0, 0, 0, 0, 0, 0, &n, nullptr, &marks), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(violation_type) > 1000)"), 1);
    EXPECT_EQ(mat__cont_validate_control(p, 0, 0, 0, 0, 0, 0, &n, &types, nullptr), MAT_CONT_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(violation_mark) > 1000)"), 1);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(types, (int *)8);
    mat__cont_free(p);
}

TEST(ContValid, RefusedAllocationsReturnNothing)
{
    using refusing_manager::live;
    using refusing_manager::refuse_after;
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 1000, true), fx_rect(500, 500, 1500, 1500, true),
                                 fx_rect(3000, 0, 3050, 50, false)});
    Result full = validate(c, 0, 100, 0, 0, 0);
    ASSERT_EQ(full.st, 0);
    ASSERT_GE(full.kinds.size(), 3u);

    bool output_refused = false;
    bool done = false;
    for (int k = 0; k < 100 && !done; k++) {
        log_clear();
        int live_before = live;
        int n = 5, *types = (int *)8;
        shape *marks = (shape *)8;
        refuse_after = k;
        int st = mat__cont_validate_control(c, 0, 100, 0, 0, 0, 0, &n, &types, &marks);
        bool refused = refuse_after < 0;
        refuse_after = -1;
        if (!refused) {
            ASSERT_EQ(st, 0);
            std::vector<int> kinds(types, types + n);
            EXPECT_EQ(kinds, full.kinds);
            tov__mem_free(types, 1, __FILE__, __LINE__);
            tov__mem_free(marks, 1, __FILE__, __LINE__);
            done = true;
            break;
        }
        EXPECT_NE(st, 0) << "refusal " << k << " reported as a clean contour";
        EXPECT_EQ(n, 0);
        EXPECT_EQ(types, (int *)8);
        EXPECT_EQ(marks, (shape *)8);
        EXPECT_EQ(live, live_before) << "refusal " << k;
        if (log_internal_count("((unsigned int)(v_t) > 1000)") + log_internal_count("((unsigned int)(v_m) > 1000)")) {
            EXPECT_EQ(st, MAT_CONT_ERR_MEM);
            output_refused = true;
        }
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(output_refused);
    mat__cont_free(c);
}

namespace {

void geos_quiet(const char *, ...) {}

/* Whether every point of `from` has one of `in` within a unit in x and in y:
 * reported points are rounded to the unit grid, so each lies within half a
 * unit of its crossing. */
bool within_a_unit(const std::vector<dpt> &from, const std::vector<dpt> &in)
{
    for (const dpt &q : from) {
        bool near = false;
        for (const dpt &o : in)
            near = near || (fabs(o.x - q.x) <= 1.0 && fabs(o.y - q.y) <= 1.0);
        if (!near)
            return false;
    }
    return true;
}

/* A simple star-shaped polygon around c, clockwise (an island). */
std::vector<point> star(std::mt19937_64 &g, point c, int n)
{
    std::uniform_int_distribution<int> rad(3000, 20000);
    std::vector<point> v;
    for (int k = 0; k < n; k++) {
        double a = -2 * M_PI * k / n;
        double r = rad(g);
        v.push_back({c.x + (int)lround(r * cos(a)), c.y + (int)lround(r * sin(a))});
    }
    return v;
}

GEOSGeometry *ring_of(GEOSContextHandle_t h, const std::vector<point> &v)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)v.size() + 1, 2);
    for (unsigned i = 0; i <= v.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, i, v[i % v.size()].x, v[i % v.size()].y);
    return GEOSGeom_createLineString_r(h, s);
}

} // namespace

TEST(ContValid, CrossingsBetweenPolygonsAgainstGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    std::mt19937_64 g(2718);
    std::uniform_int_distribution<int> centre(-15000, 15000), count(3, 12), npoly(2, 4);
    const int rounds = CONT_SANITIZED ? 40 : 400;
    for (int t = 0; t < rounds; t++) {
        std::vector<std::vector<point>> rings;
        std::vector<mat_cont_struc *> polys;
        int np = npoly(g);
        for (int k = 0; k < np; k++) {
            rings.push_back(star(g, {centre(g), centre(g)}, count(g)));
            polys.push_back(fx_poly_pts(rings.back(), true));
        }
        mat_cont_struc *c = fx_cont(polys);
        Result r = validate(c, 0, 0, 0, 0, 0);
        ASSERT_EQ(r.st, 0) << "contour " << t;
        std::vector<dpt> got;
        for (size_t i = 0; i < r.kinds.size(); i++)
            if (r.kinds[i] == MAT_CONT_VIOL_CROSSING) {
                dpt q = {(double)r.marks[i].s.point.x, (double)r.marks[i].s.point.y};
                bool seen = false;
                for (const dpt &o : got)
                    seen = seen || (o.x == q.x && o.y == q.y);
                if (!seen)
                    got.push_back(q);
            }
        std::vector<dpt> want;
        for (int a = 0; a < np; a++)
            for (int b = a + 1; b < np; b++) {
                GEOSGeometry *ra = ring_of(h, rings[a]), *rb = ring_of(h, rings[b]);
                GEOSGeometry *x = GEOSIntersection_r(h, ra, rb);
                int ng = GEOSGetNumGeometries_r(h, x);
                for (int k = 0; k < ng; k++) {
                    const GEOSGeometry *pt = GEOSGetGeometryN_r(h, x, k);
                    if (GEOSGeomTypeId_r(h, pt) != GEOS_POINT)
                        continue;
                    dpt q;
                    GEOSGeomGetX_r(h, pt, &q.x);
                    GEOSGeomGetY_r(h, pt, &q.y);
                    bool seen = false;
                    for (const dpt &o : want)
                        seen = seen || (fabs(o.x - q.x) <= 1e-6 && fabs(o.y - q.y) <= 1e-6);
                    if (!seen)
                        want.push_back(q);
                }
                GEOSGeom_destroy_r(h, x);
                GEOSGeom_destroy_r(h, ra);
                GEOSGeom_destroy_r(h, rb);
            }
        EXPECT_TRUE(within_a_unit(got, want)) << "contour " << t << ": a reported point GEOS does not find";
        EXPECT_TRUE(within_a_unit(want, got)) << "contour " << t << ": a GEOS crossing not reported";
        mat__cont_free(c);
    }
    GEOS_finish_r(h);
}

namespace {

std::vector<point> random_ring(std::mt19937_64 &g, int n)
{
    std::uniform_int_distribution<int> coord(-15000, 15000);
    std::vector<point> v;
    for (int k = 0; k < n; k++)
        v.push_back({coord(g), coord(g)});
    return v;
}

GEOSGeometry *segment_of(GEOSContextHandle_t h, point a, point b)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, s, 0, a.x, a.y);
    GEOSCoordSeq_setXY_r(h, s, 1, b.x, b.y);
    return GEOSGeom_createLineString_r(h, s);
}

/* The crossing points of two GEOS lines, added to out unless already
 * there. */
void add_crossings(GEOSContextHandle_t h, const GEOSGeometry *a, const GEOSGeometry *b, std::vector<dpt> *out)
{
    GEOSGeometry *x = GEOSIntersection_r(h, a, b);
    for (int k = 0; k < GEOSGetNumGeometries_r(h, x); k++) {
        const GEOSGeometry *pt = GEOSGetGeometryN_r(h, x, k);
        if (GEOSGeomTypeId_r(h, pt) != GEOS_POINT)
            continue;
        dpt q;
        GEOSGeomGetX_r(h, pt, &q.x);
        GEOSGeomGetY_r(h, pt, &q.y);
        bool seen = false;
        for (const dpt &o : *out)
            seen = seen || (fabs(o.x - q.x) <= 1e-6 && fabs(o.y - q.y) <= 1e-6);
        if (!seen)
            out->push_back(q);
    }
    GEOSGeom_destroy_r(h, x);
}

/* A random nest for the placement test: stars in disjoint disks, each
 * holding up to three children inside 0.7 of its radius; each polygon an
 * island or a hole at random, with its depth. */
struct nest_poly {
    std::vector<point> pts;
    bool island;
    int depth;
};

void grow_valid_nest(std::mt19937_64 &g, double cx, double cy, double r, int depth, std::vector<nest_poly> *out)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int n = 8 + (int)(u(g) * 6);
    const bool island = u(g) < 0.6;
    nest_poly p{{}, island, depth};
    for (int k = 0; k < n; k++) {
        const double a = (island ? -1 : 1) * 2 * M_PI * k / n, rr = r * (0.85 + 0.15 * u(g));
        p.pts.push_back({(int)lround(cx + rr * cos(a)), (int)lround(cy + rr * sin(a))});
    }
    out->push_back(p);
    if (depth == 3)
        return;
    std::vector<std::array<double, 3>> placed;
    const int kids = (int)(u(g) * 4);
    for (int tries = 0; (int)placed.size() < kids && tries < 20; tries++) {
        const double kr = 0.7 * r * (0.2 + 0.25 * u(g)), a = 2 * M_PI * u(g), d = (0.7 * r - kr) * u(g);
        const double kx = cx + d * cos(a), ky = cy + d * sin(a);
        bool free = true;
        for (auto &q : placed)
            free = free && hypot(kx - q[0], ky - q[1]) > kr + q[2] + 100;
        if (!free)
            continue;
        placed.push_back({kx, ky, kr});
        grow_valid_nest(g, kx, ky, kr, depth + 1, out);
    }
}

} // namespace

/* Random contours of polygons that cross themselves and each other: the
 * kind-1 points (duplicates merged) are GEOS's crossings between and within
 * the rings, each within a unit; contacts within 10 units of a vertex are
 * left out on both sides (a crossing at a shared vertex is no fault). */
TEST(ContValid, SelfCrossingsAgainstGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    std::mt19937_64 g(1618);
    std::uniform_int_distribution<int> count(4, 9), npoly(1, 3), coin(0, 1);
    const int rounds = CONT_SANITIZED ? 30 : 300;
    for (int t = 0; t < rounds; t++) {
        std::vector<std::vector<point>> rings;
        std::vector<mat_cont_struc *> polys;
        const int np = npoly(g);
        for (int k = 0; k < np; k++) {
            rings.push_back(random_ring(g, count(g)));
            polys.push_back(fx_poly_pts(rings.back(), coin(g) == 1));
        }
        auto near_vertex = [&](const dpt &q) {
            for (auto &rg : rings)
                for (const point &v : rg)
                    if (fabs(v.x - q.x) <= 10 && fabs(v.y - q.y) <= 10)
                        return true;
            return false;
        };
        mat_cont_struc *c = fx_cont(polys);
        Result r = validate(c, 0, 0, 0, 0, 0);
        ASSERT_EQ(r.st, 0) << "contour " << t;
        std::vector<dpt> got;
        for (size_t i = 0; i < r.kinds.size(); i++) {
            if (r.kinds[i] != MAT_CONT_VIOL_CROSSING)
                continue;
            const dpt q = {(double)r.marks[i].s.point.x, (double)r.marks[i].s.point.y};
            bool seen = near_vertex(q);
            for (const dpt &o : got)
                seen = seen || (o.x == q.x && o.y == q.y);
            if (!seen)
                got.push_back(q);
        }
        std::vector<dpt> want;
        for (int a = 0; a < np; a++) {
            for (int b = a + 1; b < np; b++) {
                GEOSGeometry *ra = ring_of(h, rings[a]), *rb = ring_of(h, rings[b]);
                add_crossings(h, ra, rb, &want);
                GEOSGeom_destroy_r(h, ra);
                GEOSGeom_destroy_r(h, rb);
            }
            const std::vector<point> &v = rings[a];
            const int n = (int)v.size();
            for (int i = 0; i < n; i++)
                for (int j = i + 2; j < n; j++) {
                    if (i == 0 && j == n - 1)
                        continue; /* neighbours through the closing vertex */
                    GEOSGeometry *si = segment_of(h, v[i], v[(i + 1) % n]), *sj = segment_of(h, v[j], v[(j + 1) % n]);
                    add_crossings(h, si, sj, &want);
                    GEOSGeom_destroy_r(h, si);
                    GEOSGeom_destroy_r(h, sj);
                }
        }
        want.erase(std::remove_if(want.begin(), want.end(), near_vertex), want.end());
        EXPECT_TRUE(within_a_unit(got, want)) << "contour " << t << ": a reported point GEOS does not find";
        EXPECT_TRUE(within_a_unit(want, got)) << "contour " << t << ": a GEOS crossing not reported";
        mat__cont_free(c);
    }
    GEOS_finish_r(h);
}

/* Random nests of islands and holes that do not touch: an island inside an
 * odd number of rings other than its own is kind 2, a hole inside an even
 * number is kind 3 (the even-odd count of a point just inside it), each
 * marked by its polygon's box; GEOS confirms each depth. */
TEST(ContValid, PlacementOfRandomNests)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    std::mt19937_64 g(31337);
    const int rounds = CONT_SANITIZED ? 60 : 600;
    for (int t = 0; t < rounds; t++) {
        std::vector<nest_poly> nest;
        const int roots = 1 + (int)(g() % 3);
        for (int k = 0; k < roots; k++)
            grow_valid_nest(g, 300000.0 * k, 0, 100000 + (double)(g() % 50000), 0, &nest);
        std::shuffle(nest.begin(), nest.end(), g);
        std::vector<mat_cont_struc *> polys;
        std::set<std::tuple<int, int, int, int, int>> want; /* kind and box */
        for (const nest_poly &p : nest) {
            polys.push_back(fx_poly_pts(p.pts, p.island));
            const limits &l = polys.back()[1].e.lim.limits;
            if (p.island ? p.depth % 2 == 1 : p.depth % 2 == 0)
                want.insert({p.island ? MAT_CONT_VIOL_ISLAND_OUTSIDE : MAT_CONT_VIOL_HOLE_INSIDE, l.x_min, l.y_min,
                             l.x_max, l.y_max});
        }
        /* GEOS: the depth is the number of other rings holding a vertex */
        if (t % 10 == 0) {
            std::vector<GEOSGeometry *> areas;
            for (const nest_poly &q : nest) {
                GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, (unsigned)q.pts.size() + 1, 2);
                for (unsigned i = 0; i <= q.pts.size(); i++)
                    GEOSCoordSeq_setXY_r(h, cs, i, q.pts[i % q.pts.size()].x, q.pts[i % q.pts.size()].y);
                areas.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0));
            }
            for (size_t i = 0; i < nest.size(); i++) {
                GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, nest[i].pts[0].x, nest[i].pts[0].y);
                int holders = 0;
                for (size_t k = 0; k < nest.size(); k++)
                    holders += k != i && GEOSContains_r(h, areas[k], pt) == 1;
                EXPECT_EQ(holders, nest[i].depth) << "nest " << t;
                GEOSGeom_destroy_r(h, pt);
            }
            for (GEOSGeometry *a : areas)
                GEOSGeom_destroy_r(h, a);
        }
        mat_cont_struc *c = fx_cont(polys);
        Result r = validate(c, 0, 0, 0, 0, 0);
        ASSERT_EQ(r.st, 0) << "nest " << t;
        std::set<std::tuple<int, int, int, int, int>> got;
        for (size_t i = 0; i < r.kinds.size(); i++) {
            EXPECT_TRUE(r.kinds[i] == MAT_CONT_VIOL_ISLAND_OUTSIDE || r.kinds[i] == MAT_CONT_VIOL_HOLE_INSIDE)
                << "nest " << t << " kind " << r.kinds[i];
            const shape &m = r.marks[i];
            got.insert({r.kinds[i], m.s.rect.pll.x, m.s.rect.pll.y, m.s.rect.pll.x + m.s.rect.w,
                        m.s.rect.pll.y + m.s.rect.h});
        }
        EXPECT_EQ(got, want) << "nest " << t;
        mat__cont_free(c);
    }
    GEOS_finish_r(h);
}
