/*
 * test_dcont.cpp -- the planar contour: handles, loading, write-back and
 * normalisation, the control points and the loops.
 */
#include <gtest/gtest.h>

#include "mat/fill/dcont_test_util.h"
#include "mat/fill/mat_dcont.h"
#include "mat/shape/mat_poly.h"
#include "support/case_count.h"
#include "support/log_recorder.h"

namespace {

// The area is read with EXPECT because gtest's ASSERT macros return without a value and so cannot
// be used in a function that returns one. If the call fails, the test is marked failed and goes on
// with whatever `a` holds, 0 unless the call wrote to it.
double poly_area(const mat_cont_struc *p)
{
    double a = 0;
    EXPECT_EQ(mat__poly_calc_area(p, &a), 0);
    return a;
}

// Only segments are counted. An arc whose two ends coincide is left out, since equal ends do not
// make an arc zero length.
int count_zero_length(const mat_cont_struc *c)
{
    int n = 0;
    for (const mat_cont_struc *p : polys_of(c))
        for (const Edge &e : edges_of(p))
            n += e.type == MAT_CONT_TYPE_SEG && e.ps.x == e.pe.x && e.ps.y == e.pe.y;
    return n;
}

TEST(DcontHandles, TableSlotsAndChecks)
{
    // The table outlives a single test, so its size on entry depends on what ran before in this
    // process. The first size of 100 can only be checked when nothing had been allocated yet.
    const int before = mat_dcont_table_alloc();
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(mat__dcont_create(&a), 0);
    if (before == 0) {
        EXPECT_EQ(mat_dcont_table_alloc(), 100);
    }
    ASSERT_EQ(mat__dcont_create(&b), 0);
    ASSERT_EQ(mat__dcont_create(&c), 0);
    EXPECT_GE(a, 50000);
    // Consecutive handles are expected because a handle is 50000 plus its slot number and creation
    // takes the lowest free slot. A handle leaked by an earlier test below these slots could upset
    // the sequence.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(mat__dcont_free(b), 0);
    ASSERT_EQ(mat__dcont_create(&d), 0);
    EXPECT_EQ(d, b) << "the lowest free slot is reused";

    log_recorder::install();
    log_recorder::clear();
    // Handle 0 stands apart from the bad handles below: freeing it succeeds and records no check,
    // although 0 - 50000 is far outside the table.
    EXPECT_EQ(mat__dcont_free(0), 0);
    EXPECT_TRUE(log_recorder::checks().empty());
    // These values sit on both sides of the valid range. With a table of 100 slots they give the
    // indices -1, -50005, 100 and 107, so the first index below the table and the first one past
    // it are both tried. The size is read after the creations above, because they may have
    // allocated the table.
    const int bad[] = {49999, -5, 50000 + mat_dcont_table_alloc(), 50000 + mat_dcont_table_alloc() + 7};
    for (int h : bad) {
        log_recorder::clear();
        EXPECT_EQ(mat__dcont_free(h), MAT_DCONT_ERR_ARG) << h;
        // The count is taken right after the free, before the three calls below can add records of
        // their own.
        EXPECT_EQ(log_recorder::count_check("((dcd) - 50000 >= 0 && (dcd) - 50000 < dcont_table_alloc)"), 1);
        EXPECT_EQ(mat__dcont_split_arcs(h), MAT_DCONT_ERR_ARG);
        EXPECT_EQ(mat__dcont_cut_from_vertices(h, 1), MAT_DCONT_ERR_ARG);
        EXPECT_EQ(mat__dcont_subdivide(h, 4), MAT_DCONT_ERR_ARG);
    }
    EXPECT_EQ(mat__dcont_free(a), 0);
    log_recorder::clear();
    // A freed handle still lies inside the table, so the range check passes and a different check,
    // the one on the slot's content, has to refuse it.
    EXPECT_EQ(mat__dcont_free(a), MAT_DCONT_ERR_ARG) << "a freed handle";
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(dcont) > 1000)"), 1);
    mat_cont_struc *out = nullptr;
    EXPECT_EQ(mat__dcont_to_cont(a, &out), MAT_DCONT_ERR_ARG);
    EXPECT_EQ(out, nullptr);
    // The pointer and the count start with junk values so that the test can tell a call that
    // resets its outputs on failure from one that leaves them alone. The pointer is never
    // followed.
    mat_cont_struc **polys = (mat_cont_struc **)8;
    int num = 3;
    EXPECT_EQ(mat__dcont_to_poly_list(a, &polys, &num), MAT_DCONT_ERR_ARG);
    EXPECT_EQ(polys, nullptr);
    EXPECT_EQ(num, 0);
    // A limit of zero or less returns 0 before the handle is looked at, so both the freed handle
    // and 12345, which is out of range, are accepted here.
    EXPECT_EQ(mat__dcont_subdivide(a, 0), 0) << "max_edges <= 0 before any check";
    EXPECT_EQ(mat__dcont_subdivide(12345, -3), 0);
    // Only c and d are left to free: a is already gone, and d took over the slot and the handle
    // value of b.
    EXPECT_EQ(mat__dcont_free(c), 0);
    EXPECT_EQ(mat__dcont_free(d), 0);
}

TEST(DcontLoad, TwoIslandsWriteBackInOrder)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 800, true), fx_rect(3000, 0, 4000, 500, true)});
    mat_cont_struc *n = nullptr;
    ASSERT_EQ(mat__dcont_normalize_cont(c, &n), 0);
    auto ps = polys_of(n);
    ASSERT_EQ(ps.size(), 2u);
    // The areas tell the two islands apart: 1000 * 800 = 800000 and (4000 - 3000) * 500 = 500000.
    // Together with the x_min values they show that the output keeps the input order.
    EXPECT_DOUBLE_EQ(poly_area(ps[0]), 800000.0);
    EXPECT_DOUBLE_EQ(poly_area(ps[1]), 500000.0);
    EXPECT_EQ(ps[0][1].e.lim.limits.x_min, 0);
    EXPECT_EQ(ps[1][1].e.lim.limits.x_min, 3000);
    EXPECT_EQ(count_zero_length(n), 0);
    mat__cont_free(n);
    mat__cont_free(c);
}

TEST(DcontLoad, FreeStandingPolygonAndBadInput)
{
    mat_cont_struc *p = fx_poly_pts({{0, 0}, {0, 500000}, {400000, 600000}, {700000, 0}}, true);
    mat_cont_struc *n = nullptr;
    ASSERT_EQ(mat__dcont_normalize_cont(p, &n), 0);
    // The input is a bare polygon, yet the result is a full contour that starts with a header
    // record, so it can be walked with polys_of.
    ASSERT_EQ(MAT_REC_TYPE(n), MAT_CONT_TYPE_HDR);
    auto ps = polys_of(n);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_DOUBLE_EQ(poly_area(ps[0]), poly_area(p));
    mat__cont_free(n);
    /* An unchecked polygon and a null pointer are refused. */
    MAT_POLY_SET_CHECKED(&p[0], 0);
    int dcd = 0;
    ASSERT_EQ(mat__dcont_create(&dcd), 0);
    EXPECT_EQ(mat__dcont_load_cont(p, dcd), MAT_DCONT_ERR_ARG);
    EXPECT_EQ(mat__dcont_load_cont(nullptr, dcd), MAT_DCONT_ERR_ARG);
    // A refused load leaves the handle valid, and the caller still has to free it.
    EXPECT_EQ(mat__dcont_free(dcd), 0);
    mat__cont_free(p);
}

TEST(DcontLoad, LoadedChainAndControlPoints)
{
    /* An island with a hole touching its corner: four control points there. */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 1000, true), fx_poly_pts({{0, 0}, {500, 200}, {200, 500}}, false)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    dcont *dc = L.dc();
    // Four rectangle edges and three triangle edges make 7, and each edge owns two control points,
    // one per end, which makes 14.
    EXPECT_EQ(dc->nedges, 7);
    EXPECT_EQ(dc->cp_array_num, 14);
    EXPECT_EQ(dcont_loop_fault(dc), "");
    int loops = 0;
    EXPECT_EQ(mat_dcont_count_loops(dc, &loops), 0);
    EXPECT_EQ(loops, 2);
    int at_origin = 0;
    for (int i = 0; i < dc->cp_array_num; i++) {
        const dcont_cp *cp = &dc->cp_array[i];
        if (cp->x == 0 && cp->y == 0) {
            at_origin++;
            // The count covers the whole location and not one polygon: the rectangle and the
            // triangle each bring one edge end and one edge start to (0, 0), and each of the four
            // points must carry the total.
            EXPECT_EQ(MAT_DCONT_CP_NT(cp), 4);
        }
        if (i > 0) {
            const dcont_cp *pr = &dc->cp_array[i - 1];
            EXPECT_TRUE(pr->x < cp->x || (pr->x == cp->x && pr->y <= cp->y)) << "sorted by x, then y";
            if (pr->x == cp->x && pr->y == cp->y) {
                EXPECT_FALSE((pr->flags & MAT_DCONT_CP_START) && !(cp->flags & MAT_DCONT_CP_START))
                    << "end points before start points";
            }
        }
        // Edges and control points refer to each other by index. A point names its edge, and that
        // edge must name the same point as its start or its end, depending on the START flag.
        // Sorting the array moves points, so both directions have to agree afterwards.
        const dcont_local_edge *e = &dc->local_edges[cp->nlocal_edge];
        EXPECT_EQ((cp->flags & MAT_DCONT_CP_START) ? e->ps : e->pe, i);
    }
    EXPECT_EQ(at_origin, 4);
    EXPECT_EQ(dc->limits.x_max, 1000.0);
    EXPECT_EQ(dc->limits.y_min, 0.0);
    EXPECT_EQ(mat__dcont_load_cont(c, L.dcd), MAT_DCONT_ERR_ARG) << "a second load is refused";
    mat__cont_free(c);
}

TEST(DcontLoad, EdgeFromRecordKinds)
{
    struct Row {
        const char *name;
        mat_cont_struc rec;
        int type;
        // Arcs also expect 0 here, so 0 means vertical only when the type is a segment.
        uint16_t orient; /* 0 vertical, HORIZ or SLANTED for segments */
    };
    auto seg = [](point a, point b) {
        mat_cont_struc r;
        // The record is cleared first so that flag bits which are not set below do not hold stray
        // values.
        memset(&r, 0, sizeof r);
        MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
        r.e.seg = {a, b};
        return r;
    };
    auto arc = [](point a, point b, point pc, bool cw) {
        mat_cont_struc r;
        memset(&r, 0, sizeof r);
        MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_CURVE);
        r.e.curve.ps = a;
        r.e.curve.pe = b;
        r.e.curve.pc = pc;
        MAT_CURVE_SET_CW(r.e.curve.flags, cw);
        return r;
    };
    /* Sweep 0.1 rad at radius 400: sagitta 0.5 -> chord; at radius 1000,
     * sweep 0.1: sagitta 1.25 -> arc; a quarter of radius 2: kept. */
    const double s = 0.1;
    // The flat arc's rounded end is (398, 40), so it becomes the chord from (400, 0) to (398, 40).
    // The quarter of radius 2 has a sagitta of 2 * (1 - cos 45 degrees), about 0.59, and stays an
    // arc even though it is tiny.
    const Row rows[] = {
        {"vertical", seg({5, 0}, {5, 100}), MAT_CONT_TYPE_SEG, 0},
        {"horizontal", seg({0, 7}, {100, 7}), MAT_CONT_TYPE_SEG, MAT_DCONT_F_HORIZ},
        {"slanted", seg({0, 0}, {100, 50}), MAT_CONT_TYPE_SEG, MAT_DCONT_F_SLANTED},
        {"flat arc", arc({400, 0}, {(int)lround(400 * cos(s)), (int)lround(400 * sin(s))}, {0, 0}, false),
         MAT_CONT_TYPE_SEG, MAT_DCONT_F_SLANTED},
        {"deep arc", arc({1000, 0}, {(int)lround(1000 * cos(s)), (int)lround(1000 * sin(s))}, {0, 0}, false),
         MAT_CONT_TYPE_CURVE, 0},
        {"small quarter", arc({2, 0}, {0, 2}, {0, 0}, false), MAT_CONT_TYPE_CURVE, 0},
    };
    for (const Row &r : rows) {
        dcont_local_edge e;
        ASSERT_EQ(mat_dcont_edge_from_record(&r.rec, &e), 0) << r.name;
        EXPECT_EQ(e.type, r.type) << r.name;
        EXPECT_EQ(e.f & (MAT_DCONT_F_HORIZ | MAT_DCONT_F_SLANTED), r.orient) << r.name;
        EXPECT_EQ(e.f & MAT_DCONT_F_NEW, MAT_DCONT_F_NEW) << r.name;
        // Arc rows are read through e.seg here as well, which works only while segment and arc
        // records keep ps and pe at the same offsets.
        EXPECT_EQ(e.geom.ps.x, (double)r.rec.e.seg.ps.x) << r.name << ": ends kept";
        EXPECT_EQ(e.geom.pe.y, (double)r.rec.e.seg.pe.y) << r.name;
        if (e.f & MAT_DCONT_F_SLANTED) {
            // A slanted edge stores its line as y = intercept + slope * x. For the flat arc's
            // chord the slope is 40 / -2 = -20 and the intercept 8000, and at x = 398 that gives
            // 8000 - 7960 = 40, the end's y.
            EXPECT_NEAR(e.icept_or_ang + e.slope_or_r * e.geom.pe.x, e.geom.pe.y, 1e-9) << r.name;
        }
        if (e.type == MAT_CONT_TYPE_CURVE) {
            EXPECT_GT(e.sweep, 0) << r.name << ": counter-clockwise sweep is positive";
            EXPECT_LE(e.limits.x_min, std::min(e.geom.ps.x, e.geom.pe.x));
        }
    }
    mat_cont_struc bad;
    memset(&bad, 0, sizeof bad);
    // A limits record describes no edge, so it stands for the record kinds the conversion has to
    // refuse.
    MAT_REC_SET_TYPE(&bad, MAT_CONT_TYPE_LIM);
    dcont_local_edge e;
    log_recorder::install();
    log_recorder::clear();
    EXPECT_EQ(mat_dcont_edge_from_record(&bad, &e), MAT_DCONT_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("0"), 1);
}

TEST(DcontLoad, OddEndsAtOnePoint)
{
    /* A triangle whose last edge stops short of its start, its start on the
     * corner of another island: three edge ends at (0, 0). */
    mat_cont_struc *open = fx_poly_pts({{0, 0}, {-500, 300}, {-600, -200}}, true);
    // Records 0 and 1 of the polygon are its header and limits, so index 4 is the third edge, the
    // one that should close the triangle at (0, 0). Moving its end leaves the triangle's start
    // without a partner, and (-20, -20) then holds a single edge end too.
    open[4].e.seg.pe = {-20, -20};
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 1000, true), open});
    log_recorder::install();
    log_recorder::clear();
    // The junk value shows that a failed normalisation sets the output to null, so there is
    // nothing to free afterwards.
    mat_cont_struc *n = (mat_cont_struc *)8;
    EXPECT_EQ(mat__dcont_normalize_cont(c, &n), MAT_DCONT_ERR_ODD);
    // Two locations have an odd count, (-20, -20) with one end and (0, 0) with three, but a single
    // record is expected.
    EXPECT_EQ(log_recorder::count_check("ng % 2 == 0"), 1);
    EXPECT_EQ(n, nullptr);
    mat__cont_free(c);
}

TEST(DcontLoad, EmptyContourWithoutMemoryRecord)
{
    mat_cont_struc *c = nullptr;
    ASSERT_EQ(mat__cont_create(2, &c), 0);
    log_recorder::install();
    log_recorder::clear();
    mat_cont_struc *n = nullptr;
    ASSERT_EQ(mat__dcont_normalize_cont(c, &n), 0);
    ASSERT_NE(n, nullptr);
    // An empty contour is valid input: it yields a contour of two records and not a null pointer
    // or an error.
    EXPECT_EQ(n[0].e.hdr.nrec, 2);
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 0);
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    mat_cont_struc **polys = (mat_cont_struc **)8;
    int num = 5;
    EXPECT_EQ(mat__dcont_to_poly_list(L.dcd, &polys, &num), 0);
    EXPECT_EQ(polys, nullptr);
    EXPECT_EQ(num, 0);
    // With no edges loaded these operations have nothing to change, and they must report success
    // without leaving an internal record.
    for (int st : {mat__dcont_split_arcs(L.dcd), mat__dcont_cut_from_vertices(L.dcd, 1), mat__dcont_subdivide(L.dcd, 4)})
        EXPECT_EQ(st, 0);
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 0);
    mat__cont_free(n);
    mat__cont_free(c);
}

TEST(DcontLoad, FlatPolygonsAndShortSegments)
{
    /* A polygon 1 unit high is dropped; one with a repeated vertex loses
     * its zero-length segment and keeps the rest. */
    mat_cont_struc *kinked = fx_poly_pts({{0, 0}, {0, 1000}, {0, 1000}, {1000, 1000}, {1000, 0}}, true);
    mat_cont_struc *c = fx_cont({fx_rect(2000, 0, 3000, 1, true), kinked});
    mat_cont_struc *n = nullptr;
    ASSERT_EQ(mat__dcont_normalize_cont(c, &n), 0);
    auto ps = polys_of(n);
    ASSERT_EQ(ps.size(), 1u);
    // The area shows which polygon survived: the square has 1000 * 1000 = 1000000, while the flat
    // rectangle would have 1000 * 1 = 1000.
    EXPECT_DOUBLE_EQ(poly_area(ps[0]), 1000000.0);
    mat__cont_free(n);
    mat__cont_free(c);
}

/* The cusp of the mended fault: a hole starts at the island's start vertex
 * and leaves it nearly back along the island's closing edge, on an arc.
 * Both polygons come back; the island keeps its closing vertex. */
TEST(DcontCusp, IslandAndHoleAtOneVertexKeepTheirJoint)
{
    /* The hole's arc leaves (0, 0) heading (40000, -100): back along the
     * island's closing edge, whose line it crosses again at (200, 0). */
    mat_cont_struc *c = island_with_arc_hole(0, 0, 100000, 100000, {0, 0}, {100, 40000}, {200, 80000});
    mat_cont_struc *n = nullptr;
    ASSERT_EQ(mat__dcont_normalize_cont(c, &n), 0);
    auto ps = polys_of(n);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(ps[0]));
    EXPECT_FALSE(MAT_POLY_GET_ISLAND(ps[1]));
    auto isl = edges_of(ps[0]);
    ASSERT_EQ(isl.size(), 4u);
    // The joint is compared exactly, at both the end of the last edge and the start of the first.
    // Had the island been trimmed against the hole's arc, its closing edge would stop at (200, 0).
    EXPECT_EQ(isl.back().pe.x, 0);
    EXPECT_EQ(isl.back().pe.y, 0);
    EXPECT_EQ(isl.front().ps.x, 0);
    EXPECT_EQ(isl.front().ps.y, 0);
    EXPECT_DOUBLE_EQ(poly_area(ps[0]), 1e10);
    auto h = edges_of(ps[1]);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.front().ps.x, 0);
    EXPECT_EQ(h.front().ps.y, 0);
    mat__cont_free(n);
    mat__cont_free(c);
}

/* Inside one polygon the cusp is trimmed: the segment is cut back to where
 * the arc crosses its line again, (200, 0). */
TEST(DcontCusp, SegmentThenArcTurningBackIsTrimmed)
{
    // Each entry gives the start of an edge, which runs to the next entry's point. The segment
    // comes in along y = 0 to (0, 0) and the arc leaves almost straight back. Its radius is about
    // 40000.125 around (100, 40000), so it dips only about 0.125 below the line between x = 0 and
    // x = 200.
    std::vector<FxEdge> e(4);
    e[0].p = {50000, 0};
    e[1].p = {0, 0};
    e[1].is_arc = true;
    e[1].c = {100, 40000};
    e[1].cw = false;
    e[2].p = {200, 80000};
    e[3].p = {50000, 80000};
    mat_cont_struc *c = fx_cont({fx_poly(e, true)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    dcont *dc = L.dc();
    const dcont_local_edge *seg = &dc->local_edges[0], *arc = &dc->local_edges[1];
    EXPECT_NEAR(seg->geom.pe.x, 200.0, 1e-6);
    EXPECT_NEAR(seg->geom.pe.y, 0.0, 1e-6);
    EXPECT_NEAR(arc->geom.ps.x, 200.0, 1e-6);
    EXPECT_NEAR(arc->geom.ps.y, 0.0, 1e-6);
    // Trimming has to update the stored limits along with the end point; a box left as loaded
    // would still reach down to x = 0.
    EXPECT_NEAR(seg->limits.x_min, 200.0, 1e-6);
    EXPECT_EQ(dcont_loop_fault(dc), "");
    // The control point must move with the edge end, and the two points of the joint must still be
    // counted as one location of 2.
    const dcont_cp *end = &dc->cp_array[seg->pe];
    EXPECT_NEAR(end->x, 200.0, 1e-6);
    EXPECT_EQ(MAT_DCONT_CP_NT(end), 2);
    mat__cont_free(c);
}

/* Normalisation of generated regions with arcs: area within 1 unit per unit
 * of perimeter, polygons kept, no zero-length segments. */
TEST(DcontNormalize, GeneratedRegionsKeepAreaAndPolygons)
{
    const int cases = test_case_count(12, 3);
    int done = 0;
    for (int k = 0; k < cases; k++) {
        mat_cont_struc *c = gen_region(9100 + k, 10, false);
        // The generator may yield no region for a seed. Such cases are skipped, and the final
        // check on `done` stops the test from passing with nothing examined.
        if (c == nullptr)
            continue;
        done++;
        mat_cont_struc *n = nullptr;
        ASSERT_EQ(mat__dcont_normalize_cont(c, &n), 0) << k;
        double a0 = 0, a1 = 0;
        ASSERT_EQ(mat__cont_calc_area(c, &a0), 0);
        ASSERT_EQ(mat__cont_calc_area(n, &a1), 0);
        DGeos g;
        double perim = 0;
        size_t tall = 0;
        for (const mat_cont_struc *p : polys_of(c)) {
            GEOSGeometry *r = g.ring1(p);
            perim += g.length(r);
            GEOSGeom_destroy_r(g.h, r);
            // The comparison adds 0 or 1, so `tall` counts the polygons more than 1 unit high.
            // Flatter ones are dropped by normalisation and must not be expected in the result.
            tall += p[1].e.lim.limits.y_max - p[1].e.lim.limits.y_min > 1;
        }
        // Moving an outline sideways by up to 1 unit changes the area by roughly the perimeter at
        // most, so the allowance grows with the region's outline and not with its area.
        EXPECT_LE(fabs(a0 - a1), 1.0 * perim) << k;
        EXPECT_EQ(polys_of(n).size(), tall) << k;
        EXPECT_EQ(count_zero_length(n), 0) << k;
        mat__cont_free(n);
        mat__cont_free(c);
    }
    EXPECT_GT(done, 0);
}

TEST(DcontLoops, TouchingHoleRebuiltWithSharpestRightTurn)
{
    /* Large enough for the write-back's smoothing (800 units) to leave the
     * corners alone. */
    mat_cont_struc *isl = fx_rect(0, 0, 1000000, 1000000, true);
    mat_cont_struc *hole = fx_poly_pts({{0, 0}, {500000, 200000}, {200000, 500000}}, false);
    DGeos g;
    GEOSGeometry *gi = g.poly1(isl), *gh = g.poly1(hole);
    // The reference areas are measured on the separate polygons, before they are joined into one
    // contour. They are 1e12 for the square and (500000 * 500000 - 200000 * 200000) / 2 = 1.05e11
    // for the triangle.
    const double want_isl = g.area(gi), want_hole = g.area(gh);
    GEOSGeom_destroy_r(g.h, gi);
    GEOSGeom_destroy_r(g.h, gh);
    mat_cont_struc *c = fx_cont({isl, hole});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    dcont *dc = L.dc();
    ASSERT_EQ(mat_dcont_relink(dc), 0);
    EXPECT_EQ(dcont_loop_fault(dc), "");
    mat_cont_struc **polys = nullptr;
    int num = 0;
    ASSERT_EQ(mat__dcont_to_poly_list(L.dcd, &polys, &num), 0);
    ASSERT_EQ(num, 2);
    std::vector<double> areas;
    for (int i = 0; i < num; i++) {
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[i])) << "the hole comes back as an island";
        GEOSGeometry *gp = g.poly1(polys[i]);
        areas.push_back(g.area(gp));
        GEOSGeom_destroy_r(g.h, gp);
    }
    // Sorting makes the comparison independent of the order in which the loops are found. The
    // larger piece must have the square's full area, since the two loops come back separately and
    // the triangle is not subtracted.
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], want_hole, 1e-6 * want_hole);
    EXPECT_NEAR(areas[1], want_isl, 1e-6 * want_isl);
    free_pieces(polys, num);
    mat__cont_free(c);
}

TEST(DcontLoops, FlatLoopsDroppedWithTrailingNulls)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100000, 100000, true), fx_rect(200000, 0, 300000, 1, true),
                                 fx_rect(400000, 0, 500000, 60000, true)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    mat_cont_struc **polys = nullptr;
    int num = 0;
    ASSERT_EQ(mat__dcont_to_poly_list(L.dcd, &polys, &num), 0);
    ASSERT_EQ(num, 2);
    // The kept polygons are moved together at the front, so the third rectangle is found at index
    // 1. `num` counts only those kept, and the entry after them is null.
    EXPECT_EQ(polys[2], nullptr);
    EXPECT_EQ(polys[0][1].e.lim.limits.x_min, 0);
    EXPECT_EQ(polys[1][1].e.lim.limits.x_min, 400000);
    free_pieces(polys, num);
    mat__cont_free(c);
}

TEST(DcontLoops, UnconnectedPointReported)
{
    /* A location whose only other point is already taken: the walk has no
     * way out. */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000, 1000, true)});
    LoadedDcont L(c);
    ASSERT_EQ(L.status, 0);
    dcont *dc = L.dc();
    // The corner (1000, 1000) has one edge end and one edge start. Marking the start as visited
    // leaves a walk that arrives at the end with nothing to continue on. The mark has to be set
    // after loading and before the loops are built.
    for (int i = 0; i < dc->cp_array_num; i++)
        if (dc->cp_array[i].x == 1000 && dc->cp_array[i].y == 1000 && (dc->cp_array[i].flags & MAT_DCONT_CP_START))
            dc->cp_array[i].flags |= MAT_DCONT_CP_VISITED;
    log_recorder::install();
    // Clearing here, after the load, makes the counts below cover the loop building alone.
    log_recorder::clear();
    EXPECT_EQ(mat_dcont_build_loops(dc), MAT_DCONT_ERR_ODD);
    EXPECT_EQ(log_recorder::count_check("cont_np >= 0"), 1);
    EXPECT_EQ(log_recorder::count_text("Unconnected point("), 1);
    mat__cont_free(c);
}

} // namespace
