/*
 * test_decompose.cpp -- the repair of holes that meet another polygon and
 * the decomposition of contours into simple pieces, held against GEOS.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/fill/dcont_test_util.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/fill/mat_dcont.h"
#include "mat/fill/mat_decompose.h"
#include "mat/fill/mat_decompose_int.h"
#include "support/log_recorder.h"
#include "tov/tov_com.h"

namespace {

/* A contour of the polygons in island/hole order (the polygons are freed). */
mat_cont_struc *inh_cont(const std::vector<mat_cont_struc *> &polys)
{
    // fx_cont takes over the polygons and frees them, so a caller that still needs their outlines
    // must duplicate them before this call.
    mat_cont_struc *c = fx_cont(polys);
    // The call gets the address of the pointer and may put another contour there, so c is returned
    // only afterwards. The hole repair refuses a contour that has not been through this step.
    EXPECT_EQ(mat__cont_make_inh(&c), 0);
    return c;
}

/* Small holes far from everything else: they only make the edge set large
 * enough for the box index. */
void add_far_holes(std::vector<mat_cont_struc *> &polys, int n)
{
    // Each hole is 300 units square with 300 units between neighbours. Three of them span x = 500
    // to 2000 at y = 500 to 800, which is inside each island of the table and clear of its test
    // hole.
    for (int i = 0; i < n; i++)
        polys.push_back(fx_rect(500 + 600 * i, 500, 800 + 600 * i, 800, false));
}

/* GEOS region of the first polygon less all the others. */
GEOSGeometry *island_less_holes(DGeos &g, const std::vector<const mat_cont_struc *> &polys)
{
    // The first polygon must be the island, and the rest are subtracted one after another. The
    // caller owns the result and destroys it with the same GEOS handle.
    GEOSGeometry *acc = g.poly1(polys[0]);
    for (size_t i = 1; i < polys.size(); i++) {
        GEOSGeometry *hp = g.poly1(polys[i]);
        // GEOS returns a new geometry and leaves both operands to the caller, so the hole and the
        // previous accumulator are destroyed before acc moves on to the difference.
        GEOSGeometry *d = GEOSDifference_r(g.h, acc, hp);
        GEOSGeom_destroy_r(g.h, hp);
        GEOSGeom_destroy_r(g.h, acc);
        acc = d;
    }
    return acc;
}

// One island with one hole, and the verdict expected from the repair. Islands are listed clockwise
// and holes counter-clockwise.
struct HoleCase {
    const char *name;
    std::vector<point> island;
    std::vector<point> hole; /* counter-clockwise */
    // True when the repair must replace the contour with one in which this hole is cut out of the
    // island. False when the contour must come back at the same address with equal contents.
    bool bad;
};

// Touching the island is not enough for a true verdict. The hole that pokes out at x = 10000
// crosses one edge twice, at y = 4000 and y = 6000, and is repaired. The corner hole crosses the
// top edge at x = 9000 and the right edge at y = 9000, two different edges, and is left alone. So
// is the hole whose side from (6000, 4000) to (4000, 6000) passes through the island's vertex
// (5000, 5000).
const std::vector<HoleCase> &hole_cases()
{
    static const std::vector<HoleCase> cases = {
        {"pokes through one edge",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{8000, 4000}, {12000, 4000}, {12000, 6000}, {8000, 6000}},
         true},
        {"vertex on an edge's inside",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{7000, 4000}, {10000, 5000}, {7000, 6000}},
         true},
        {"edge through an island vertex",
         {{0, 0}, {0, 10000}, {5000, 10000}, {5000, 5000}, {10000, 5000}, {10000, 0}},
         {{3000, 3000}, {6000, 4000}, {4000, 6000}},
         false},
        {"crosses near a corner over two edges",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{9000, 9000}, {11000, 9000}, {11000, 11000}, {9000, 11000}},
         false},
        {"inside, no contact",
         {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}},
         {{4000, 4000}, {6000, 4000}, {6000, 6000}, {4000, 6000}},
         false},
    };
    return cases;
}

// Each case runs with a small and with an enlarged edge set, and the verdict must be the same. An
// unchanged contour is compared with a copy taken beforehand, a repaired one with a region that
// GEOS builds independently from the original polygons.
TEST(DcontFixBadHoles, VerdictsWithAndWithoutIndex)
{
    for (const HoleCase &hc : hole_cases()) {
        for (int extra : {0, 3}) {
            const std::string what = std::string(hc.name) + (extra ? " (indexed)" : " (plain)");
            std::vector<mat_cont_struc *> polys = {fx_poly_pts(hc.island, true), fx_poly_pts(hc.hole, false)};
            /* A second, ordinary hole that must survive the repair. */
            polys.push_back(fx_rect(2000, 6500, 3000, 7500, false));
            add_far_holes(polys, extra);
            // The duplicates are taken here because inh_cont frees the originals, and the GEOS
            // reference needs the island and the holes as they were before the repair.
            std::vector<mat_cont_struc *> keep;
            for (mat_cont_struc *p : polys) {
                mat_cont_struc *d = nullptr;
                ASSERT_EQ(mat__cont_dup(p, &d), 0);
                keep.push_back(d);
            }
            mat_cont_struc *c = inh_cont(polys);
            // Only the address is kept, to see later whether the contour was replaced. It must not
            // be dereferenced after the repair, so the contents are held in a separate duplicate.
            mat_cont_struc *before = c;
            mat_cont_struc *copy = nullptr;
            ASSERT_EQ(mat__cont_dup(c, &copy), 0);
            ASSERT_EQ(mat__dcont_fix_bad_holes(&c), 0) << what;
            if (!hc.bad) {
                EXPECT_EQ(c, before) << what;
                char equal = 0;
                ASSERT_EQ(mat__cont_compare(c, copy, 0, &equal), 0);
                EXPECT_TRUE(equal) << what;
            } else {
                EXPECT_NE(c, before) << what;
                EXPECT_TRUE(MAT_HDR_GET_INH(c)) << what;
                int nholes = -1, nisl = -1;
                ASSERT_EQ(mat__cont_holes_isls(c, &nholes, &nisl, nullptr), 0);
                EXPECT_EQ(nisl, 1) << what;
                // The bad hole has become part of the island's outline and no longer counts. The
                // ordinary hole and the far ones remain, so 1 without the far holes and 4 with
                // three of them.
                EXPECT_EQ(nholes, 1 + extra) << what;
                DGeos g;
                std::vector<const mat_cont_struc *> kp(keep.begin(), keep.end());
                GEOSGeometry *want = island_less_holes(g, kp);
                GEOSGeometry *got = g.region1(c);
                GEOSGeometry *ring = g.ring1(keep[0]);
                // The allowed difference is one unit along the island's outline, which absorbs
                // coordinate rounding. For the 10000 square that is 40000 square units out of 100
                // million, far below the area that a missed hole would leave.
                EXPECT_LE(g.sym_area(want, got), 1.0 * g.length(ring)) << what;
                GEOSGeom_destroy_r(g.h, ring);
                GEOSGeom_destroy_r(g.h, want);
                GEOSGeom_destroy_r(g.h, got);
            }
            mat__cont_free(c);
            mat__cont_free(copy);
            for (mat_cont_struc *p : keep)
                mat__cont_free(p);
        }
    }
}

// Two islands side by side leave the repair nothing to examine, so it must neither rebuild nor
// move the contour.
TEST(DcontFixBadHoles, WithoutHolesTheContourKeepsItsAddress)
{
    mat_cont_struc *c = inh_cont({fx_rect(0, 0, 100, 100, true), fx_rect(200, 0, 300, 100, true)});
    mat_cont_struc *before = c;
    EXPECT_EQ(mat__dcont_fix_bad_holes(&c), 0);
    EXPECT_EQ(c, before);
    mat__cont_free(c);
}

// The hole is the one that pokes through an edge in the table above, so the repair would have work
// to do. It is refused only because the contour never went through mat__cont_make_inh.
TEST(DcontFixBadHoles, RefusesAContourNotInIslandHoleOrder)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(8000, 4000, 12000, 6000, false)});
    ASSERT_FALSE(MAT_HDR_GET_INH(c));
    mat_cont_struc *before = c;
    log_recorder::install();
    // The recorder is emptied just before the call, so the count of one below belongs to this
    // refusal alone.
    log_recorder::clear();
    EXPECT_EQ(mat__dcont_fix_bad_holes(&c), 19001);
    EXPECT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(c, before);
    mat__cont_free(c);
    mat_cont_struc **null_p = nullptr;
    EXPECT_EQ(mat__dcont_fix_bad_holes(null_p), 19001);
}

/* ---- decomposition ---- */

mat_cont_struc *cop_region(std::vector<cont_op> ops, std::vector<mat_cont_struc *> owned = {})
{
    // The operations are taken by value so that the engine gets a writable array. The contours in
    // owned may be used by the operations, hence they are freed only after the boolean has run.
    mat_cont_struc *res = nullptr;
    EXPECT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr), 0);
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    return res;
}

// Each tooth is half a pitch wide and is followed by a gap whose floor lies at a quarter of the
// height. With the two base corners this makes 4 * teeth + 2 points, so 1300 teeth give 5202. At
// height 40000 the solid base is 10000 high.
mat_cont_struc *comb(int teeth, int pitch, int height)
{
    std::vector<point> pts = {{0, 0}};
    for (int k = 0; k < teeth; k++) {
        pts.push_back({k * pitch, height});
        pts.push_back({k * pitch + pitch / 2, height});
        pts.push_back({k * pitch + pitch / 2, height / 4});
        pts.push_back({(k + 1) * pitch, height / 4});
    }
    pts.push_back({teeth * pitch, 0});
    return fx_poly_pts(pts, true);
}

// A named input contour. The table owns cont, and free_table must be called once the last use is
// over.
struct TableCase {
    std::string name;
    mat_cont_struc *cont;
};

/* The shapes every entry point is held to. */
std::vector<TableCase> table()
{
    // The shapes range from a single convex piece through arcs and chamfers to many holes, so one
    // loop over the table takes an entry point through all of these kinds of outline.
    std::vector<TableCase> t;
    t.push_back({"rectangle", fx_rect(0, 0, 100000, 50000, true)});
    t.push_back({"rectangle with a square hole",
                 inh_cont({fx_rect(0, 0, 100000, 50000, true), fx_rect(40000, 20000, 60000, 30000, false)})});
    t.push_back({"L with a chamfer",
                 fx_poly_pts({{0, 0}, {0, 80000}, {30000, 80000}, {30000, 40000}, {60000, 40000}, {80000, 20000},
                              {80000, 0}},
                             true)});
    t.push_back({"slot", cop_region({line_op(0, 0, 100000, 30000, 10000, MAT_CAP_ROUND, MAT_COP_OP_UNION)})});
    t.push_back({"disc", cop_region({circle_op(0, 0, 50000, MAT_COP_OP_UNION)})});
    t.push_back({"annulus", cop_region({circle_op(0, 0, 50000, MAT_COP_OP_UNION),
                                        circle_op(0, 0, 20000, MAT_COP_OP_DIFF)})});
    t.push_back({"100-tooth comb", comb(100, 2000, 40000)});
    {
        // The holes stand in ten columns and five rows, 100000 apart. Radii grow from 12000 in the
        // first row to 20000 in the last, so holes stay at least 60000 from each other and 30000
        // from the plane's edge, and none merge.
        mat_cont_struc *plane = fx_rect(0, 0, 1000000, 500000, true);
        std::vector<cont_op> ops = {cont_shape_op(plane, MAT_COP_OP_UNION)};
        /* One radius per row: holes of many different heights would cut
         * slabs thinner than the planar engine's 800-unit smoothing. */
        for (int i = 0; i < 50; i++)
            ops.push_back(circle_op(50000 + (i % 10) * 100000, 50000 + (i / 10) * 100000, 12000 + 2000 * (i / 10),
                                     MAT_COP_OP_DIFF));
        // The plane is handed over as an owned contour, so cop_region frees it after the union and
        // the subtractions.
        t.push_back({"plane with 50 holes", cop_region(ops, {plane})});
    }
    return t;
}

void free_table(std::vector<TableCase> &t)
{
    for (TableCase &c : t)
        mat__cont_free(c.cont);
}

// Each shape is decomposed without an edge limit and with a limit of 8. The pieces are checked
// against the input as a whole, and then each for being monotone in y.
TEST(Decompose, ConvexPiecesCoverTheInputAsYMonotonePieces)
{
    std::vector<TableCase> t = table();
    for (TableCase &c : t) {
        ASSERT_TRUE(c.cont != nullptr) << c.name;
        for (int max_edges : {0, 8}) {
            const std::string what = c.name + " max_edges " + std::to_string(max_edges);
            poly_list list = {};
            ASSERT_EQ(mat__decompose_convex(c.cont, max_edges, 3, &list), 0) << what;
            ASSERT_GT(list.num, 0) << what;
            int worst = 0;
            expect_decomposition(c.cont, list.polys, list.num, what, &worst);
            if (max_edges == 8) {
                // The limit is not exact: pieces may exceed it by two, so 10 is accepted for a
                // limit of 8. With max_edges 0 there is no bound to check.
                EXPECT_LE(worst, max_edges + 2) << what;
            }
            DGeos g;
            for (int i = 0; i < list.num; i++)
                EXPECT_TRUE(y_monotone(g, list.polys[i])) << what << " piece " << i;
            // A list that still holds pieces would be refused by the next decomposition, so each
            // round starts from an empty list and frees its own.
            mat__poly_list_free(&list, 1);
        }
    }
    free_table(t);
}

// Invalid arguments must be refused without touching the caller's list, while valid but trivial
// inputs succeed with an empty list or a single piece.
TEST(Decompose, ArgumentsAndTrivialInputs)
{
    mat_cont_struc *rect = fx_rect(0, 0, 1000, 1000, true);
    /* A list that is not empty is refused before any work. */
    mat_cont_struc *dummy = fx_rect(0, 0, 10, 10, true);
    poly_list used = {};
    // From here on the list owns dummy, which is why it is released with the list and has no free
    // of its own.
    ASSERT_EQ(mat__poly_list_add(&used, dummy), 0);
    log_recorder::install();
    EXPECT_EQ(mat__decompose_convex(rect, 0, 3, &used), MAT_DEC_ERR_ARG);
    EXPECT_EQ(used.num, 1);
    // The same pointer must still be there: the refusal may neither free the caller's entries nor
    // put others in their place.
    EXPECT_EQ(used.polys[0], dummy);
    mat__poly_list_free(&used, 1);
    poly_list list = {};
    EXPECT_EQ(mat__decompose_convex(nullptr, 0, 3, &list), MAT_DEC_ERR_ARG);
    EXPECT_EQ(mat__decompose_convex(rect, 0, 3, nullptr), MAT_DEC_ERR_ARG);
    /* An empty contour gives an empty list. */
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    EXPECT_EQ(mat__decompose_convex(empty, 0, 3, &list), 0);
    EXPECT_EQ(list.num, 0);
    mat__poly_list_free(&list, 1);
    /* Type 4 keeps only stroke outlines: none at stroke size 0. */
    EXPECT_EQ(mat__decompose_convex(rect, 0, 4, &list), 0);
    EXPECT_EQ(list.num, 0);
    mat__poly_list_free(&list, 1);
    /* Any other type decomposes as type 3. */
    list = {};
    EXPECT_EQ(mat__decompose_convex(rect, 0, 77, &list), 0);
    // The rectangle is already convex, so a single piece is the whole answer.
    EXPECT_EQ(list.num, 1);
    mat__poly_list_free(&list, 1);
    mat__cont_free(empty);
    mat__cont_free(rect);
}

/* A zigzag island: `n` teeth along x of the given pitch, `width` high
 * from the base to the tips, vertices far apart in height. */
mat_cont_struc *zigzag(int n, int pitch, int depth, int width)
{
    // The upper chain runs left to right and the lower one back, both with the same zigzag, so the
    // band is width - depth high at each tooth. With depth 200 and width 500 the upper points
    // alternate between 300 and 500 and the lower ones between 0 and 200. There are 2 * (n + 1)
    // points, 6000 for n = 2999.
    std::vector<point> pts;
    for (int k = 0; k <= n; k++)
        pts.push_back({k * pitch, (k & 1) ? width : width - depth});
    for (int k = n; k >= 0; k--)
        pts.push_back({k * pitch, (k & 1) ? depth : 0});
    // The points run clockwise but the polygon is not marked as an island, so the tests make a
    // duplicate and turn that into an island before they decompose it.
    return fx_poly_pts(pts, false);
}

/* One progress callback for the program (the progress is set up once per
 * process): when stop_at is reached it answers the report with a stop. */
int stop_at = -1, reports = 0;
// Tests steer this through the two globals. They reset reports before a run in which the count
// matters and set stop_at to the report, counted from 0, that is to be answered with a stop.
void progress_cb(const char *, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
                 unsigned char, unsigned char *stop)
{
    // Calls that offer no place for an answer cannot be stopped, so they are not counted as
    // reports.
    if (stop == nullptr)
        return;
    // The count is compared before it is raised, so stop_at 2 stops the third report. Only that
    // report gets a stop. With -1 no report matches, since the count starts at 0.
    if (reports++ == stop_at)
        *stop = 1;
}

// Safe to call from each test that needs progress: the static runs the initialisation once per
// process, and later calls only check the stored status again.
void progress_setup()
{
    static const int st = tov__com_progress_init(progress_cb, 0, 0, 1, 1, 1000000000);
    ASSERT_EQ(st, 0);
}

// The usual check for disjoint pieces cannot be used on overlapping strips. The union of the
// pieces is therefore compared with the input, and the overlap is measured separately from the
// areas.
TEST(Decompose, LargeIslandsAreCutIntoStrips)
{
    /* 5,200 records, wide: cut into strips whose pieces overlap. */
    mat_cont_struc *wide = comb(1300, 2000, 40000);
    progress_setup();
    stop_at = -1;
    poly_list list = {};
    ASSERT_EQ(mat__decompose_convex(wide, 0, 3, &list), 0);
    {
        /* D1 and D2 only: the strips overlap. */
        DGeos g;
        std::vector<GEOSGeometry *> ps;
        double sum_area = 0;
        for (int i = 0; i < list.num; i++) {
            GEOSGeometry *gp = g.poly1(list.polys[i]);
            EXPECT_EQ(GEOSisValid_r(g.h, gp), 1) << "piece " << i;
            // Area shared by two pieces is counted twice here but once in the union. The
            // difference is thus the total overlap, which must exceed 2 * 800 * 10000 = 16 million
            // square units.
            sum_area += g.area(gp);
            ps.push_back(gp);
        }
        // GEOS makes the collection the owner of the single geometries, so only the collection is
        // destroyed below and not the members of ps.
        GEOSGeometry *coll = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, ps.data(), (unsigned)ps.size());
        GEOSGeometry *u = GEOSUnaryUnion_r(g.h, coll);
        GEOSGeometry *in = g.region1(wide);
        GEOSGeometry *ring = g.ring1(wide);
        EXPECT_LE(g.sym_area(in, u), DCONT_T * g.length(ring));
        /* Neighbouring strips overlap by 800 units, over at least the comb's
         * base, 10,000 high. */
        EXPECT_GT(sum_area - g.area(u), 2 * 800.0 * 10000);
        for (GEOSGeometry *x : {u, coll, in, ring})
            GEOSGeom_destroy_r(g.h, x);
    }
    mat__poly_list_free(&list, 1);
    mat__cont_free(wide);
}

// The island has more records than the wide comb above, yet it is only 500 units across, less than
// the 800 by which neighbouring strips overlap. The test requires that the call still comes to an
// end and gives a correct decomposition.
TEST(Decompose, ANarrowIslandOfManyRecordsEnds)
{
    /* 500 units wide in y after a quarter turn: 6,000 records, vertices
     * 200 units or more apart in height. */
    mat_cont_struc *z = zigzag(2999, 300, 200, 500);
    mat_cont_struc *island = nullptr;
    ASSERT_EQ(mat__cont_dup(z, &island), 0);
    mat__poly_change_dir(island);
    const point c = {0, 0};
    ASSERT_EQ(mat__cont_rotate_fi(island, &c, M_PI / 2), 0);
    limits l;
    ASSERT_EQ(mat__cont_get_cont_limits(island, &l), 0);
    // The width is 500. One more unit is allowed because the turn by M_PI / 2 is computed in
    // floating point and the coordinates are rounded to integers.
    ASSERT_LE(l.x_max - l.x_min, 501);
    poly_list list = {};
    ASSERT_EQ(mat__decompose_convex(island, 0, 3, &list), 0);
    expect_decomposition(island, list.polys, list.num, "narrow zigzag");
    mat__poly_list_free(&list, 1);
    mat__cont_free(island);
    mat__cont_free(z);
}

// Stands in for a pass of the boolean engine that fails, so that cutting a strip fails without a
// special input contour.
int failing_pass(int, void *) { return 21001; }

TEST(Decompose, AStripThatCannotBeCutFails)
{
    mat_cont_struc *wide = comb(1300, 2000, 40000);
    mat_cop_set_pass_hook(failing_pass, nullptr);
    poly_list list = {};
    // The caller sees the decomposition's own argument status and not the 21001 of the failed
    // pass. The checks up to the removal of the hook are non-fatal ones, so that the hook is taken
    // out even when this one fails.
    EXPECT_EQ(mat__decompose_convex(wide, 0, 3, &list), MAT_DEC_ERR_ARG);
    // The hook is global and would make the booleans of later tests fail if it stayed installed.
    mat_cop_set_pass_hook(nullptr, nullptr);
    // A failure must hand out nothing, including pieces that were found before the strip that
    // failed.
    EXPECT_EQ(list.num, 0);
    EXPECT_EQ(list.polys, nullptr);
    mat__cont_free(wide);
}


// The decomposition is repeated with the stop moved one report further each time, until a run ends
// before its stop comes up. Each point at which the work can be cancelled is thereby tried once.
TEST(Decompose, AStopAtEachReportCancels)
{
    mat_cont_struc *wide = inh_cont({comb(1300, 2000, 40000), fx_rect(100000, 20000, 200000, 30000, false)});
    progress_setup();
    int cancels = 0;
    for (stop_at = 0;; stop_at++) {
        // The count must start at 0 for each run, because stop_at refers to the reports of a
        // single run.
        reports = 0;
        poly_list list = {};
        const int st = mat__decompose_convex(wide, 0, 3, &list);
        tov__com_progress_unwind(0);
        // Success means that the run made no report number stop_at, so every report has had its
        // turn and the loop is done.
        if (st == 0) {
            mat__poly_list_free(&list, 1);
            break;
        }
        EXPECT_EQ(st, MAT_DEC_CANCEL) << "stop at report " << stop_at;
        EXPECT_EQ(list.num, 0);
        EXPECT_EQ(list.polys, nullptr);
        cancels++;
        // Bounds the loop, which would otherwise go on for as long as each further run came back
        // cancelled.
        ASSERT_LT(stop_at, 200);
    }
    EXPECT_GT(cancels, 3);
    // Later tests use the same callback and must not inherit a pending stop.
    stop_at = -1;
    mat__cont_free(wide);
}

// The outline crosses itself once and encloses two triangles that meet in the middle, so cleaning
// must turn one list entry into two polygons without self-intersections.
TEST(Decompose, CleanUpSplitsACrossingPiece)
{
    /* A bow tie crossing itself at (5000, 5000). */
    mat_cont_struc *bow = fx_poly_pts({{0, 0}, {0, 10000}, {10000, 0}, {10000, 10000}}, true);
    poly_list list = {};
    ASSERT_EQ(mat__poly_list_add(&list, bow), 0);
    dec_setup setup;
    mat_decompose_default_setup(&setup);
    ASSERT_EQ(mat_decompose_clean_pieces(&list, 400, -1, 1, MAT_DEC_TYPE_PLANAR, &setup), 0);
    EXPECT_EQ(list.num, 2);
    for (int i = 0; i < list.num; i++) {
        int n = 0;
        EXPECT_EQ(mat__poly_si(list.polys[i], true, nullptr, &n), 0);
        EXPECT_EQ(n, 0);
    }
    mat__poly_list_free(&list, 1);
    /* Without the flag nothing is touched. */
    bow = fx_poly_pts({{0, 0}, {0, 10000}, {10000, 0}, {10000, 10000}}, true);
    ASSERT_EQ(mat__poly_list_add(&list, bow), 0);
    ASSERT_EQ(mat_decompose_clean_pieces(&list, 400, -1, 0, MAT_DEC_TYPE_PLANAR, &setup), 0);
    EXPECT_EQ(list.num, 1);
    // The address is compared and not just the count, so even a replacement by an equal copy would
    // be noticed.
    EXPECT_EQ(list.polys[0], bow);
    mat__poly_list_free(&list, 1);
}

// The pieces of an L are passed through the growth step alone. Overlap is shown by shrinking: if
// the shrunken pieces still cover the shrunken input, the pieces themselves must have overlapped.
TEST(Decompose, GrowthPassMakesNeighboursOverlap)
{
    const int a = 5080;
    mat_cont_struc *shape = fx_poly_pts(
        {{0, 0}, {0, 80000}, {30000, 80000}, {30000, 40000}, {60000, 40000}, {80000, 20000}, {80000, 0}}, true);
    poly_list list = {};
    ASSERT_EQ(mat__decompose_convex(shape, 0, 3, &list), 0);
    // With a single piece there would be no neighbour, and the overlap check below would prove
    // nothing.
    ASSERT_GE(list.num, 2);
    /* A small piece that the pass drops. */
    ASSERT_EQ(mat__poly_list_add(&list, fx_rect(1000, 1000, 1300, 1300, true)), 0);
    // Counted with the small square already added, so the expected result of one less means that
    // no other piece was lost or split.
    const int before = list.num;
    dec_setup setup;
    mat_decompose_default_setup(&setup);
    ASSERT_EQ(mat_decompose_overlap_pass(shape, a, &setup, &list), 0);
    EXPECT_EQ(list.num, before - 1);
    DGeos g;
    GEOSGeometry *in = g.region1(shape);
    GEOSGeometry *ring = g.ring1(shape);
    /* D1, D2: each grown piece stays in the input, together they cover it. */
    std::vector<GEOSGeometry *> shrunk;
    for (int i = 0; i < list.num; i++) {
        GEOSGeometry *gp = g.poly1(list.polys[i]);
        EXPECT_EQ(GEOSisValid_r(g.h, gp), 1);
        // The distance is 5080 / 8 = 635 units. Two pieces that merely touched would both draw
        // back from their common edge and leave an uncovered gap 1270 units wide.
        shrunk.push_back(GEOSBuffer_r(g.h, gp, -a / 8.0, 8));
        GEOSGeom_destroy_r(g.h, gp);
    }
    GEOSGeometry *coll =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, shrunk.data(), (unsigned)shrunk.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(g.h, coll);
    /* Neighbours overlap: the input shrunk by a/8 is covered by the
     * pieces shrunk by a/8. */
    GEOSGeometry *in_shrunk = GEOSBuffer_r(g.h, in, -a / 8.0, 8);
    GEOSGeometry *left = GEOSDifference_r(g.h, in_shrunk, u);
    EXPECT_LE(g.area(left), 1.0 * g.length(ring));
    for (GEOSGeometry *x : {left, in_shrunk, u, coll, in, ring})
        GEOSGeom_destroy_r(g.h, x);
    mat__poly_list_free(&list, 1);
    mat__cont_free(shape);
}


/* ---- the fill-line engine ---- */

/* Bounds of D2/D3 for the fill-line engine and for cleaned pieces. */
constexpr double LINES_T = 100.0;
// Used wherever cleaning or growth has altered the pieces, which therefore get far more room than
// the plain cuts with their 100 units.
constexpr double CLEAN_T = 2540.0;

bool has_holes(const mat_cont_struc *c)
{
    for (const mat_cont_struc *p : polys_of(c))
        if (!MAT_POLY_GET_ISLAND(p))
            return true;
    return false;
}

// The same shapes go through three routes: controlled without the flag, controlled with it, and
// the overlap entry. Only the first is held to the tight bound.
TEST(DecomposeLines, ControlledPiecesCoverTheInput)
{
    std::vector<TableCase> t = table();
    for (TableCase &c : t) {
        ASSERT_TRUE(c.cont != nullptr) << c.name;
        {
            const std::string what = c.name + " without the flag";
            poly_list list = {};
            ASSERT_EQ(mat__decompose_controlled(c.cont, 0, 0, 0, 0, &list), 0) << what;
            ASSERT_GT(list.num, 0) << what;
            expect_decomposition(c.cont, list.polys, list.num, what, nullptr, LINES_T);
            mat__poly_list_free(&list, 1);
        }
        {
            const std::string what = c.name + " with the flag";
            poly_list list = {};
            ASSERT_EQ(mat__decompose_controlled(c.cont, 0, 0, 1, 0, &list), 0) << what;
            ASSERT_GT(list.num, 0) << what;
            expect_decomposition(c.cont, list.polys, list.num, what, nullptr, CLEAN_T);
            mat__poly_list_free(&list, 1);
        }
        {
            const std::string what = c.name + " through the overlap entry";
            poly_list list = {};
            ASSERT_EQ(mat__decompose_overlap(c.cont, 0, 0, &list), 0) << what;
            ASSERT_GT(list.num, 0) << what;
            expect_decomposition(c.cont, list.polys, list.num, what, nullptr, CLEAN_T);
            mat__poly_list_free(&list, 1);
        }
    }
    free_table(t);
}

TEST(DecomposeLines, GrownPiecesOverlapTheirNeighbours)
{
    const int a = 5080;
    std::vector<TableCase> t = table();
    for (TableCase &c : t) {
        const std::string what = c.name + " grown";
        poly_list list = {};
        ASSERT_EQ(mat__decompose_controlled(c.cont, a, 0, 1, 800, &list), 0) << what;
        ASSERT_GT(list.num, 0) << what;
        // The last argument is false wherever pieces overlap by design, as grown ones do. The
        // default would hold them to being disjoint as well.
        expect_decomposition(c.cont, list.polys, list.num, what, nullptr, CLEAN_T, false);
        // A single piece has no neighbour to overlap. For contours without holes the outline of
        // the first polygon supplies the length for the tolerance.
        if (!has_holes(c.cont) && list.num > 1) {
            DGeos g;
            GEOSGeometry *in = g.region1(c.cont);
            GEOSGeometry *ring = g.ring1(polys_of(c.cont)[0]);
            std::vector<GEOSGeometry *> shrunk;
            for (int i = 0; i < list.num; i++) {
                GEOSGeometry *gp = g.poly1(list.polys[i]);
                shrunk.push_back(GEOSBuffer_r(g.h, gp, -a / 8.0, 8));
                GEOSGeom_destroy_r(g.h, gp);
            }
            GEOSGeometry *coll =
                GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, shrunk.data(), (unsigned)shrunk.size());
            GEOSGeometry *u = GEOSUnaryUnion_r(g.h, coll);
            GEOSGeometry *in_shrunk = GEOSBuffer_r(g.h, in, -a / 8.0, 8);
            GEOSGeometry *left = GEOSDifference_r(g.h, in_shrunk, u);
            EXPECT_LE(g.area(left), 1.0 * g.length(ring)) << what;
            for (GEOSGeometry *x : {left, in_shrunk, u, coll, in, ring})
                GEOSGeom_destroy_r(g.h, x);
        }
        mat__poly_list_free(&list, 1);
    }
    free_table(t);
}

/* The y values at which a piece has a vertex on the line x = x0. */
std::vector<int> ys_at(const mat_cont_struc *p, int x0)
{
    // Each vertex is the start point of one edge, so looking at start points alone finds it once.
    // The x value must match exactly.
    std::vector<int> ys;
    for (const Edge &e : edges_of(p))
        if (e.ps.x == x0)
            ys.push_back(e.ps.y);
    return ys;
}

// The hole spans y = 20000 to 30000, which makes the height of each cut predictable. One contour
// is taken through the flag cuts, the plain cuts, the strokes alone and the overlap entry.
TEST(DecomposeLines, CutsOfARectangleWithAHole)
{
    mat_cont_struc *c = inh_cont({fx_rect(0, 0, 100000, 50000, true), fx_rect(40000, 20000, 60000, 30000, false)});
    /* With the flag: one cut from the middle of each side of the hole,
     * away from it, giving an upper and a lower piece. */
    dec_setup setup;
    mat_decompose_default_setup(&setup);
    poly_list list = {};
    ASSERT_EQ(mat_decompose_fill_engine(c, 1, MAT_DEC_TYPE_OVERLAP, &setup, &list), 0);
    ASSERT_EQ(list.num, 2);
    for (int i = 0; i < list.num; i++) {
        // A cut at y = 25000 bounds the upper and the lower piece alike, so both must have a
        // vertex where it meets the outer sides at x = 0 and x = 100000.
        std::vector<int> left = ys_at(list.polys[i], 0), right = ys_at(list.polys[i], 100000);
        EXPECT_NE(std::find(left.begin(), left.end(), 25000), left.end()) << "piece " << i;
        EXPECT_NE(std::find(right.begin(), right.end(), 25000), right.end()) << "piece " << i;
    }
    expect_decomposition(c, list.polys, list.num, "flag cuts", nullptr, LINES_T);
    mat__poly_list_free(&list, 1);
    /* Without it: cuts through every corner of the hole, four slabs. */
    ASSERT_EQ(mat_decompose_fill_engine(c, 0, MAT_DEC_TYPE_PLAIN, &setup, &list), 0);
    // The cuts run at y = 20000 and y = 30000. They leave one slab below the hole, one on each
    // side of it and one above.
    EXPECT_EQ(list.num, 4);
    expect_decomposition(c, list.polys, list.num, "plain cuts", nullptr, LINES_T);
    mat__poly_list_free(&list, 1);
    /* With strokes, type 4: only the outlines of the two cuts' strokes. */
    setup.stroke_size = 5080;
    ASSERT_EQ(mat_decompose_fill_engine(c, 1, MAT_DEC_TYPE_STROKES, &setup, &list), 0);
    EXPECT_EQ(list.num, 2);
    {
        /* Each lies in the island, across the cut's height. */
        DGeos g;
        GEOSGeometry *in = g.region1(c);
        for (int i = 0; i < list.num; i++) {
            GEOSGeometry *gp = g.poly1(list.polys[i]);
            GEOSGeometry *out = GEOSDifference_r(g.h, gp, in);
            // A stroke may leave the island by no more than one unit along its own outline, which
            // covers rounding.
            EXPECT_LE(g.area(out), 1.0 * g.length(gp)) << "stroke " << i;
            // Record 0 of a polygon is its header and record 1 is its first edge, whose stored
            // limits are used here as the box of the stroke. The box must reach to both sides of
            // the cut at y = 25000.
            const limits &l = list.polys[i][1].e.lim.limits;
            EXPECT_TRUE(l.y_min < 25000 && l.y_max > 25000) << "stroke " << i;
            GEOSGeom_destroy_r(g.h, out);
            GEOSGeom_destroy_r(g.h, gp);
        }
        GEOSGeom_destroy_r(g.h, in);
    }
    mat__poly_list_free(&list, 1);
    /* Through the overlap entry: the loop pieces, then one stroke outline
     * per cut. */
    ASSERT_EQ(mat__decompose_overlap(c, 5080, 0, &list), 0);
    // Two loop pieces, as with the flag above, and the outlines of the two strokes that cover
    // their cuts.
    EXPECT_EQ(list.num, 4);
    expect_decomposition(c, list.polys, list.num, "overlap with strokes", nullptr, CLEAN_T, false);
    mat__poly_list_free(&list, 1);
    mat__cont_free(c);
}

// Small shapes with a known number of pieces, each run with and without the index. The index may
// change how neighbours are found but not the result.
TEST(DecomposeLines, EngineCases)
{
    dec_setup setup;
    mat_decompose_default_setup(&setup);
    for (int use_index : {0, 1}) {
        setup.use_index = use_index;
        const std::string idx = use_index ? " (indexed)" : " (plain)";
        /* With the flag an island without holes is its own piece. */
        mat_cont_struc *l = fx_poly_pts(
            {{0, 0}, {0, 80000}, {30000, 80000}, {30000, 40000}, {60000, 40000}, {80000, 20000}, {80000, 0}}, true);
        poly_list list = {};
        ASSERT_EQ(mat_decompose_fill_engine(l, 1, MAT_DEC_TYPE_OVERLAP, &setup, &list), 0) << idx;
        ASSERT_EQ(list.num, 1) << idx;
        // Seven edges for the seven points of the L: no vertex was added and no cut was made.
        EXPECT_EQ(list.polys[0][0].e.poly.nedge, 7) << idx;
        expect_decomposition(l, list.polys, list.num, "L itself" + idx, nullptr, LINES_T);
        mat__poly_list_free(&list, 1);
        /* Without it: the vertex at (30000, 40000) sits on a horizontal
         * edge running right, so it cuts only to the left; (60000, 40000)
         * cuts left along nothing: three pieces. */
        ASSERT_EQ(mat_decompose_fill_engine(l, 0, MAT_DEC_TYPE_PLAIN, &setup, &list), 0) << idx;
        // The cut at y = 40000 separates the upright arm, and the lower end of the chamfer at
        // (80000, 20000) gives another one. The slabs are 0 to 20000, 20000 to 40000 and 40000 to
        // 80000.
        EXPECT_EQ(list.num, 3) << idx;
        expect_decomposition(l, list.polys, list.num, "L cut" + idx, nullptr, LINES_T);
        mat__poly_list_free(&list, 1);
        mat__cont_free(l);
        /* A disc: its circle splits at the quadrant points, the cuts from
         * the left and right ones give two halves. */
        mat_cont_struc *disc = cop_region({circle_op(0, 0, 50000, MAT_COP_OP_UNION)});
        ASSERT_EQ(mat_decompose_fill_engine(disc, 0, MAT_DEC_TYPE_PLAIN, &setup, &list), 0) << idx;
        EXPECT_EQ(list.num, 2) << idx;
        expect_decomposition(disc, list.polys, list.num, "disc" + idx, nullptr, LINES_T);
        mat__poly_list_free(&list, 1);
        mat__cont_free(disc);
        /* A flat, short arc (sagitta 1 unit) is taken as a segment; a
         * deeper one stays an arc. */
        for (int depth : {0, 1}) {
            std::vector<FxEdge> e(4);
            e[0].p = {0, 0};
            e[1].p = {0, 1000};
            e[1].is_arc = true;
            // Here depth only selects the centre. At (500, -124000) the radius is about 125001 and
            // the chord lies 125000 above the centre, so the arc rises 1 unit over it. At (500,
            // 500) the radius is about 707 and the rise about 207, which is well clear of being
            // flat.
            e[1].c = depth ? point{500, 500} : point{500, -124000};
            e[1].cw = true;
            e[2].p = {1000, 1000};
            e[3].p = {1000, 0};
            mat_cont_struc *bump = fx_poly(e, true);
            ASSERT_EQ(mat_decompose_fill_engine(bump, 0, MAT_DEC_TYPE_PLAIN, &setup, &list), 0) << idx;
            int arcs = 0;
            for (int i = 0; i < list.num; i++)
                for (const Edge &x : edges_of(list.polys[i]))
                    arcs += x.type == MAT_CONT_TYPE_CURVE;
            EXPECT_EQ(arcs > 0, depth == 1) << idx << " depth " << depth;
            expect_decomposition(bump, list.polys, list.num, "bump" + idx, nullptr, LINES_T);
            mat__poly_list_free(&list, 1);
            mat__cont_free(bump);
        }
        /* A step of 10 units gives a sliver piece, which is dropped. */
        mat_cont_struc *step = fx_poly_pts({{0, 0}, {0, 10000}, {5000, 10000}, {5000, 10010}, {10000, 10010},
                                            {10000, 0}},
                                           true);
        // The cut at y = 10000 from the step's inner vertex would split off a piece 5000 wide and
        // 10 high.
        ASSERT_EQ(mat_decompose_fill_engine(step, 0, MAT_DEC_TYPE_PLAIN, &setup, &list), 0) << idx;
        EXPECT_EQ(list.num, 1) << idx;
        for (int i = 0; i < list.num; i++) {
            const limits &lim = list.polys[i][1].e.lim.limits;
            // The sliver is exactly 10 high, so a larger height shows that the body was kept and
            // the sliver was the one dropped.
            EXPECT_GT(lim.y_max - lim.y_min, 10) << idx;
        }
        mat__poly_list_free(&list, 1);
        mat__cont_free(step);
    }
}

TEST(DecomposeLines, LargeIslandsAreCutIntoStrips)
{
    mat_cont_struc *wide = comb(1300, 2000, 40000);
    progress_setup();
    stop_at = -1;
    reports = 0;
    poly_list list = {};
    ASSERT_EQ(mat__decompose_controlled(wide, 0, 0, 0, 0, &list), 0);
    // A run of several reports is taken as the sign that the work was split. The counter is reset
    // before the call so that reports from earlier tests do not count.
    EXPECT_GT(reports, 3);
    expect_decomposition(wide, list.polys, list.num, "wide comb", nullptr, LINES_T, false);
    mat__poly_list_free(&list, 1);
    {
        /* 25,000 records and more with the flag: cut into strips too. */
        mat_cont_struc *large = comb(6250, 2000, 40000);
        reports = 0;
        // With the flag a much larger island is used to reach the strips: 6250 teeth give 25002
        // points, against 5202 without the flag.
        ASSERT_EQ(mat__decompose_controlled(large, 0, 0, 1, 0, &list), 0);
        EXPECT_GT(reports, 3);
        EXPECT_GE(list.num, 3); /* at least one piece per strip */
        expect_decomposition(large, list.polys, list.num, "large comb", nullptr, CLEAN_T, false);
        mat__poly_list_free(&list, 1);
        mat__cont_free(large);
    }
    /* The narrow zigzag ends and gives no piece twice. */
    mat_cont_struc *z = zigzag(2999, 300, 200, 500);
    mat_cont_struc *island = nullptr;
    ASSERT_EQ(mat__cont_dup(z, &island), 0);
    MAT_POLY_SET_ISLAND(&island[0], 1); /* the points run clockwise */
    const point c = {0, 0};
    ASSERT_EQ(mat__cont_rotate_fi(island, &c, M_PI / 2), 0);
    ASSERT_EQ(mat__decompose_controlled(island, 0, 0, 0, 0, &list), 0);
    // The default check for disjoint pieces stays on here, and it is what would catch a piece that
    // came out twice.
    expect_decomposition(island, list.polys, list.num, "narrow zigzag", nullptr, LINES_T);
    mat__poly_list_free(&list, 1);
    mat__cont_free(island);
    mat__cont_free(z);
    mat__cont_free(wide);
}

// The same walk through the reports as for the convex entry, once for plain cuts and once with the
// flag and a growth of 5080, so that the reports of both routes are covered.
TEST(DecomposeLines, AStopAtEachReportCancels)
{
    mat_cont_struc *c = inh_cont({fx_rect(0, 0, 100000, 50000, true), fx_rect(40000, 20000, 60000, 30000, false)});
    progress_setup();
    for (int flag : {0, 1}) {
        int cancels = 0;
        for (stop_at = 0;; stop_at++) {
            reports = 0;
            poly_list list = {};
            const int st = mat__decompose_controlled(c, flag ? 5080 : 0, 0, (char)flag, 800, &list);
            tov__com_progress_unwind(0);
            if (st == 0) {
                mat__poly_list_free(&list, 1);
                break;
            }
            EXPECT_EQ(st, MAT_DEC_CANCEL) << "stop at report " << stop_at;
            EXPECT_EQ(list.num, 0);
            EXPECT_EQ(list.polys, nullptr);
            cancels++;
            ASSERT_LT(stop_at, 200);
        }
        // Proves that the loop did cancel runs at more than one place. Without it the test would
        // also pass if no report were ever made.
        EXPECT_GT(cancels, 1);
    }
    stop_at = -1;
    mat__cont_free(c);
}


/* Zigzag islands straight and turned a quarter: every vertex cuts. */
TEST(DecomposeLines, ZigzagsStraightAndTurned)
{
    // The sizes give 8 to 600 points. Odd and even counts both occur, so the band ends once on a
    // raised and once on a lowered tooth.
    for (int n : {3, 4, 9, 30, 299}) {
        mat_cont_struc *z = zigzag(n, 300, 200, 500);
        mat_cont_struc *island = nullptr;
        ASSERT_EQ(mat__cont_dup(z, &island), 0);
        MAT_POLY_SET_ISLAND(&island[0], 1);
        // The second round turns the same contour in place, so the straight round has to come
        // first.
        for (int rot : {0, 1}) {
            if (rot) {
                const point c = {0, 0};
                ASSERT_EQ(mat__cont_rotate_fi(island, &c, M_PI / 2), 0);
            }
            dec_setup setup;
            mat_decompose_default_setup(&setup);
            poly_list list = {};
            EXPECT_EQ(mat_decompose_fill_engine(island, 0, MAT_DEC_TYPE_PLAIN, &setup, &list), 0) << n << " rot " << rot;
            expect_decomposition(island, list.polys, list.num, "zz", nullptr, LINES_T);
            mat__poly_list_free(&list, 1);
        }
        mat__cont_free(island);
        mat__cont_free(z);
    }
}


/* The growth pass cuts each grown piece to the polygons near it: the same
 * pieces as cutting it to the whole contour. */
TEST(DecomposeLines, GrowthNearPolygonsEqualsWholeContour)
{
    // The list at index 0 holds the pieces cut to the polygons nearby, the list at index 1 those
    // cut to the whole contour. Both must agree in number, order and shape.
    std::vector<TableCase> t = table();
    for (TableCase &c : t) {
        // Without holes there are no further polygons for the two ways of cutting to treat
        // differently.
        if (!has_holes(c.cont))
            continue;
        poly_list lists[2] = {{}, {}};
        for (int reference : {0, 1}) {
            mat_decompose_set_growth_reference(reference);
            ASSERT_EQ(mat__decompose_controlled(c.cont, 5080, 0, 1, 800, &lists[reference]), 0) << c.name;
        }
        // The switch is global, so it is set back before the comparison and stays off for the next
        // shape and for later tests.
        mat_decompose_set_growth_reference(0);
        ASSERT_EQ(lists[0].num, lists[1].num) << c.name;
        DGeos g;
        for (int i = 0; i < lists[0].num; i++) {
            GEOSGeometry *a = g.poly1(lists[0].polys[i]), *b = g.poly1(lists[1].polys[i]);
            // Pieces are compared index by index, so the order matters too. The tolerance is one
            // unit along the outline of the piece.
            EXPECT_LE(g.sym_area(a, b), 1.0 * g.length(a)) << c.name << " piece " << i;
            GEOSGeom_destroy_r(g.h, a);
            GEOSGeom_destroy_r(g.h, b);
        }
        mat__poly_list_free(&lists[0], 1);
        mat__poly_list_free(&lists[1], 1);
    }
    free_table(t);
}

} // namespace
