/*
 * The fill driver end to end: attempts under rotation with the strokes
 * turned back, the repaired forms and the dump of an island that cannot
 * be filled, the pre-fill switch, the template for a missing setup, and
 * the coverage of copper by the strokes (GEOS) on the scenarios a host
 * fills.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "fill_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/fill/fill_driver_util.h"
#include "bench/board_layer.h"
#include "support/log_recorder.h"
#include "tov/tov_com.h"

namespace {

/* Every filler wrapped: the wrapper counts its calls, notes the current
 * setup's squares and the pieces' arcs, and fails the pieces the test
 * wants failed. */
struct Recorder {
    int calls = 0;
    int square_setups = 0;
    int arc_pieces = 0;
    bool (*fail)(const mat_cont_struc *poly, int cls) = nullptr;
    bool lay_nothing = false;
    std::set<int> directions; /* of each piece's longest segment, degrees mod 180 by 5 */
};
Recorder rec;
int rec_failing_calls = 0;
mat_fill_filler wrapped[MAT_FILL_NUM_CLASSES];

int recording_filler(int cls, mat_cont_struc *poly, fill_lines *fl)
{
    rec.calls++;
    if (mat_fill_st()->cur_setup->max_square > 0)
        rec.square_setups++;
    for (int k = 0; k < poly[0].e.poly.nedge; k++)
        if (MAT_REC_TYPE(&poly[2 + k]) == MAT_CONT_TYPE_CURVE) {
            rec.arc_pieces++;
            break;
        }
    double longest = 0, angle = 0;
    for (int k = 0; k < poly[0].e.poly.nedge; k++) {
        const mat_cont_struc *e = &poly[2 + k];
        const double dx = (double)e->e.seg.pe.x - e->e.seg.ps.x, dy = (double)e->e.seg.pe.y - e->e.seg.ps.y;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && hypot(dx, dy) > longest) {
            longest = hypot(dx, dy);
            angle = atan2(dy, dx) * 180 / M_PI;
        }
    }
    if (longest > 0)
        rec.directions.insert(((int)lround(angle / 5) * 5 + 360) % 180);
    if (rec.fail != nullptr && rec.fail(poly, cls))
        return MAT_FILL_ERR_PIECE;
    if (rec.lay_nothing)
        return 0;
    return wrapped[cls](poly, fl);
}

template <int C> int class_filler(mat_cont_struc *poly, fill_lines *fl) { return recording_filler(C, poly, fl); }

template <int... C> void wrap_all(std::integer_sequence<int, C...>)
{
    ((wrapped[C] = C < MAT_FILL_NUM_CLASSES - 1 ? mat_fill_class_fillers[C] : mat_fill_generic_filler), ...);
    ((C < MAT_FILL_NUM_CLASSES - 1 ? (void)(mat_fill_class_fillers[C] = class_filler<C>)
                                   : (void)(mat_fill_generic_filler = class_filler<C>)),
     ...);
}

/* While alive, every filler goes through the recorder. */
struct Recording {
    mat_fill_filler saved[MAT_FILL_NUM_CLASSES - 1];
    mat_fill_filler saved_generic;
    Recording()
    {
        memcpy(saved, mat_fill_class_fillers, sizeof saved);
        saved_generic = mat_fill_generic_filler;
        rec = Recorder();
        wrap_all(std::make_integer_sequence<int, MAT_FILL_NUM_CLASSES>());
        mat_fill_class_fillers[19] = nullptr;
    }
    ~Recording()
    {
        memcpy(mat_fill_class_fillers, saved, sizeof saved);
        mat_fill_generic_filler = saved_generic;
        rec = Recorder();
    }
};

bool is_wide(const mat_cont_struc *poly, int)
{
    const limits b = poly[1].e.lim.limits;
    return (long long)b.x_max - b.x_min > (long long)b.y_max - b.y_min;
}
bool is_rect_class(const mat_cont_struc *, int cls) { return cls == 4; }
bool always(const mat_cont_struc *, int) { return true; }

struct FillDriver : ::testing::Test {
    fill_lines fl;
    FillGeos geos;
    void SetUp() override
    {
        fill_test_fillers();
        setenv("MAT_FILL_NO_ROUND_TO_SQUARE", "0", 1);
        ASSERT_EQ(mat__fill_construct(&fl, 0), 0);
    }
    void TearDown() override
    {
        unsetenv("MAT_FILL_NO_ROUND_TO_SQUARE");
        mat__fill_destruct(&fl);
    }

    std::set<std::pair<int, int>> points()
    {
        std::set<std::pair<int, int>> out;
        for (int k = 0; k < fl.num; k++) {
            out.insert({fl.lines[k].seg.ps.x, fl.lines[k].seg.ps.y});
            out.insert({fl.lines[k].seg.pe.x, fl.lines[k].seg.pe.y});
        }
        return out;
    }
};

TEST_F(FillDriver, QuarterTurnedStrokesComeBackExactly)
{
    /* Pieces wider than tall fail: the 3:1 rectangle is filled at 90
     * degrees.  A filler of its own lays a flash at every corner. */
    Recording r;
    rec.fail = is_wide;
    mat_fill_filler saved4 = wrapped[4];
    wrapped[4] = [](mat_cont_struc *poly, fill_lines *fl) {
        for (int k = 0; k < poly[0].e.poly.nedge; k++) {
            const point p = poly[2 + k].e.seg.ps;
            const int st = mat_fill_add_line(fl, MAT_CAP_ROUND, &p, &p, 1000);
            if (st != 0)
                return st;
        }
        return 0;
    };
    mat_cont_struc *c = fx_cont({fx_rect(100000, 200000, 400000, 300000, true)});
    EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
    wrapped[4] = saved4;
    const std::set<std::pair<int, int>> corners = {
        {100000, 200000}, {100000, 300000}, {400000, 300000}, {400000, 200000}};
    std::set<std::pair<int, int>> flashes;
    for (int k = 0; k < fl.num; k++)
        if (MAT_W_GET_R(fl.lines[k].w) == 1000)
            flashes.insert({fl.lines[k].seg.ps.x, fl.lines[k].seg.ps.y});
    EXPECT_EQ(flashes, corners);
    mat__cont_free(c);
}

/* The attempts the driver's measurement hook reported, island by island. */
static std::vector<int> attempts_seen;
static void note_attempts(int n) { attempts_seen.push_back(n); }

TEST_F(FillDriver, AnIslandFailingSquarelyIsFilledAt45DegreesWithRoundStrokes)
{
    Recording r;
    rec.fail = is_rect_class;
    mat_cont_struc *c = fx_cont({fx_rect(100000, 200000, 400000, 300000, true)});
    fill_setup setup = mat_fill_inch_setup;
    setup.min_square = 0;
    setup.max_square = 500;
    attempts_seen.clear();
    mat_fill_attempts_observer = note_attempts;
    EXPECT_EQ(mat__fill_contour(c, &fl, &setup), 0);
    mat_fill_attempts_observer = nullptr;
    ASSERT_GT(fl.num, 0);
    /* 0, 90, 180 and 270 degrees failed, 45 degrees was the fifth */
    EXPECT_EQ(attempts_seen, std::vector<int>{5});
    /* the pieces of the turned island were filled without squares */
    EXPECT_GT(rec.calls, 4);
    for (int k = 0; k < fl.num; k++) {
        const mat_line &l = fl.lines[k];
        EXPECT_EQ(MAT_W_GET_CAP(l.w), MAT_CAP_ROUND) << k;
        /* back in the island's frame, within the truncation of the turn */
        for (const point &p : {l.seg.ps, l.seg.pe}) {
            EXPECT_GE(p.x, 100000 - 2) << k;
            EXPECT_LE(p.x, 400000 + 2) << k;
            EXPECT_GE(p.y, 200000 - 2) << k;
            EXPECT_LE(p.y, 300000 + 2) << k;
        }
    }
    /* the four square attempts failed at their one piece; the pieces of
     * the turned island saw no squares; the caller's setup is untouched */
    EXPECT_EQ(rec.square_setups, 4);
    EXPECT_EQ(setup.max_square, 500);
    mat__cont_free(c);
}

/* The records of a contour as the dump writes them. */
std::vector<std::string> record_lines(const mat_cont_struc *c)
{
    std::vector<std::string> out;
    char buf[200];
    for (const mat_cont_struc *p : polys_of(c)) {
        const int n = p[0].e.poly.nedge;
        snprintf(buf, sizeof buf, "%c %d %d %d", MAT_POLY_GET_ISLAND(p) ? 'i' : 'h', n, p[2].e.seg.ps.x,
                 p[2].e.seg.ps.y);
        out.push_back(buf);
        for (int k = 0; k < n; k++) {
            const mat_cont_struc *e = &p[2 + k];
            if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG)
                snprintf(buf, sizeof buf, "e %d %d", e->e.seg.pe.x, e->e.seg.pe.y);
            else
                snprintf(buf, sizeof buf, "c %d %d %d %d %c", e->e.curve.pe.x, e->e.curve.pe.y, e->e.curve.pc.x,
                         e->e.curve.pc.y, MAT_CURVE_GET_CW(e->e.curve.flags) ? 'c' : 'n');
            out.push_back(buf);
        }
    }
    return out;
}

TEST_F(FillDriver, AnIslandThatFailsEveryAttemptIsDumped)
{
    setenv("MAT_FILL_PRINT", "1", 1);
    Recording r;
    rec.fail = always;
    mat_cont_struc *c = fill_plate_with_holes(0, 0, 2000000, 1, 300000);
    unlink("/tmp/mat_fill");
    attempts_seen.clear();
    mat_fill_attempts_observer = note_attempts;
    EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), MAT_FILL_ERR_PIECE);
    mat_fill_attempts_observer = nullptr;
    unsetenv("MAT_FILL_PRINT");
    EXPECT_EQ(fl.num, 0);
    /* eleven attempts, each ending at its first piece, and the measurement
     * hook told of all of them for the one island */
    EXPECT_EQ(rec.calls, 11);
    EXPECT_EQ(attempts_seen, std::vector<int>{11});
    FILE *fp = fopen("/tmp/mat_fill", "r");
    ASSERT_NE(fp, nullptr);
    std::vector<std::string> lines;
    char buf[256];
    while (fgets(buf, sizeof buf, fp) != nullptr) {
        buf[strcspn(buf, "\n")] = 0;
        lines.push_back(buf);
    }
    fclose(fp);
    const fill_setup *t = &mat_fill_inch_setup;
    const std::vector<std::string> head = {
        "SMR " + std::to_string(t->min_round),  "SXR " + std::to_string(t->max_round),
        "SMS " + std::to_string(t->min_square), "SXS " + std::to_string(t->max_square),
        "SAC " + std::to_string(t->accuracy),   "SOV " + std::to_string(t->overlap)};
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), head);
    mat_cont_struc *inh = nullptr;
    ASSERT_EQ(mat__cont_dup(c, &inh), 0);
    ASSERT_EQ(mat__cont_make_inh(&inh), 0);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), record_lines(inh));
    mat__cont_free(inh);
    mat__cont_free(c);
}

TEST_F(FillDriver, ThePrefillSwitchLatches)
{
    Recording r;
    mat_cont_struc *c = fill_plate_with_holes(0, 0, 2000000, 1, 300000);
    rec.lay_nothing = true;
    auto arcs_seen = [&]() {
        rec.arc_pieces = 0;
        EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
        return rec.arc_pieces > 0;
    };
    /* on: the round hole became a rectangle before the partition */
    EXPECT_FALSE(arcs_seen());
    setenv("MAT_FILL_NO_ROUND_TO_SQUARE", "1", 1);
    EXPECT_TRUE(arcs_seen());
    unsetenv("MAT_FILL_NO_ROUND_TO_SQUARE");
    EXPECT_TRUE(arcs_seen());
    setenv("MAT_FILL_NO_ROUND_TO_SQUARE", "yes", 1);
    EXPECT_FALSE(arcs_seen());
    mat__cont_free(c);
}

TEST_F(FillDriver, AMissingSetupMeansTheTemplate)
{
    mat_cont_struc *c = fill_plate_with_holes(0, 0, 2000000, 1, 300000);
    ASSERT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
    std::vector<mat_line> a(fl.lines, fl.lines + fl.num);
    fill_setup setup = mat_fill_inch_setup;
    ASSERT_EQ(mat__fill_contour(c, &fl, &setup), 0);
    ASSERT_EQ((int)a.size(), fl.num);
    EXPECT_EQ(memcmp(a.data(), fl.lines, a.size() * sizeof(mat_line)), 0);
    mat__cont_free(c);
}

/* Islands whose repaired forms fall apart: the first pieces of the
 * attempts before the repaired one fail, the repaired form is filled piece
 * by piece within its own copper. */
bool first_attempts_fail(const mat_cont_struc *, int) { return rec.calls <= rec_failing_calls; }

TEST_F(FillDriver, RepairedFormsThatFallApartAreFilledPieceByPiece)
{
    if (fill_fillers_are_stand_ins())
        GTEST_SKIP() << "the class fillers are not in this build";
    const int mm = 400000;
    struct Case {
        const char *name;
        std::vector<cont_op> ops;
        int failing;              /* attempts failed before the repaired one */
        std::vector<cont_op> own; /* the repaired form's copper */
    };
    const std::vector<Case> cases = {
        /* cleaned (attempt 8): the clearance chain parts at its touching
         * points into three holes, none of them dominant */
        {"clearances touching at points",
         {rect_op(0, 0, 3 * mm, 2 * mm, MAT_COP_OP_UNION), circle_op(mm, mm, mm / 4, MAT_COP_OP_DIFF),
          circle_op(3 * mm / 2, mm, mm / 4, MAT_COP_OP_DIFF), circle_op(2 * mm, mm, mm / 4, MAT_COP_OP_DIFF)},
         8,
         {rect_op(0, 0, 3 * mm, 2 * mm, MAT_COP_OP_UNION), circle_op(mm, mm, mm / 4, MAT_COP_OP_DIFF),
          circle_op(3 * mm / 2, mm, mm / 4, MAT_COP_OP_DIFF), circle_op(2 * mm, mm, mm / 4, MAT_COP_OP_DIFF)}},
        /* resized (attempt 9): a neck narrower than the opening goes and
         * the island parts into its two squares */
        {"island with a thin neck",
         {rect_op(0, 0, 2 * mm, 2 * mm, MAT_COP_OP_UNION), rect_op(2 * mm, mm - 1000, mm, 2000, MAT_COP_OP_UNION),
          rect_op(3 * mm, 0, 2 * mm, 2 * mm, MAT_COP_OP_UNION)},
         9,
         {rect_op(0, 0, 2 * mm, 2 * mm, MAT_COP_OP_UNION), rect_op(3 * mm, 0, 2 * mm, 2 * mm, MAT_COP_OP_UNION)}},
        /* resized: a clearance whose neck is narrower than the opening
         * parts into two holes, and the neck is filled */
        {"clearance with a thin neck",
         {rect_op(0, 0, 4 * mm, 2 * mm, MAT_COP_OP_UNION), circle_op(mm, mm, mm / 2, MAT_COP_OP_DIFF),
          rect_op(3 * mm / 2 - 1000, mm - 1000, mm + 2000, 2000, MAT_COP_OP_DIFF),
          circle_op(3 * mm, mm, mm / 2, MAT_COP_OP_DIFF)},
         9,
         {rect_op(0, 0, 4 * mm, 2 * mm, MAT_COP_OP_UNION), circle_op(mm, mm, mm / 2, MAT_COP_OP_DIFF),
          circle_op(3 * mm, mm, mm / 2, MAT_COP_OP_DIFF)}},
    };
    for (const Case &cs : cases) {
        mat_cont_struc *c = fill_region_of(cs.ops);
        mat_cont_struc *own = fill_region_of(cs.own);
        ASSERT_NE(c, nullptr) << cs.name;
        ASSERT_NE(own, nullptr) << cs.name;
        Recording r;
        rec_failing_calls = cs.failing;
        rec.fail = first_attempts_fail;
        unlink("/tmp/mat_fill");
        EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), 0) << cs.name;
        EXPECT_GT(rec.calls, cs.failing + 1) << cs.name;
        EXPECT_GT(fl.num + fl.num_arcs, 0) << cs.name;
        EXPECT_NE(access("/tmp/mat_fill", F_OK), 0) << cs.name;
        GEOSGeometry *region = geos.region(own);
        GEOSGeometry *grown = GEOSBuffer_r(geos.h, region, mat_fill_inch_setup.accuracy, 16);
        const GEOSPreparedGeometry *in = GEOSPrepare_r(geos.h, grown);
        for (int k = 0; k < fl.num; k++) {
            GEOSGeometry *s = geos.line_stroke(fl.lines[k]);
            EXPECT_EQ(GEOSPreparedContains_r(geos.h, in, s), 1) << cs.name << " stroke " << k;
            GEOSGeom_destroy_r(geos.h, s);
        }
        GEOSPreparedGeom_destroy_r(geos.h, in);
        GEOSGeom_destroy_r(geos.h, grown);
        GEOSGeom_destroy_r(geos.h, region);
        mat__cont_free(own);
        mat__cont_free(c);
    }
}

/* ---- coverage, containment and legality of whole runs ---- */

struct Scenario {
    const char *name;
    std::vector<cont_op> ops;
};

/* The scenarios; polygons they hold go to *owned (the caller frees them). */
std::vector<Scenario> scenarios(std::vector<mat_cont_struc *> *owned)
{
    const int mm = 400000;
    std::vector<Scenario> out;
    out.push_back({"rectangle 10 x 5 mm", {rect_op(0, 0, 10 * mm, 5 * mm, MAT_COP_OP_UNION)}});
    out.push_back({"disc 3 mm", {circle_op(0, 0, 3 * mm / 2, MAT_COP_OP_UNION)}});
    out.push_back({"annulus", {circle_op(0, 0, 2 * mm, MAT_COP_OP_UNION), circle_op(0, 0, mm, MAT_COP_OP_DIFF)}});
    out.push_back({"slot", {line_op(0, 0, 6 * mm, 2 * mm, mm / 2, MAT_CAP_ROUND, MAT_COP_OP_UNION)}});
    out.push_back({"axis-parallel slot", {line_op(0, 0, 6 * mm, 0, mm / 2, MAT_CAP_ROUND, MAT_COP_OP_UNION)}});
    std::vector<cont_op> plane = {rect_op(0, 0, 12 * mm, 12 * mm, MAT_COP_OP_UNION)};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            plane.push_back(circle_op(mm * 3 / 2 + i * 3 * mm, mm * 3 / 2 + j * 3 * mm, mm / 2, MAT_COP_OP_DIFF));
    plane.push_back(rect_op(5 * mm, 5 * mm / 2, mm, mm, MAT_COP_OP_DIFF));
    plane.push_back(line_op(2 * mm, 9 * mm / 2 + mm / 4, 4 * mm, 9 * mm / 2 + mm / 4, mm / 4, MAT_CAP_ROUND,
                            MAT_COP_OP_DIFF));
    out.push_back({"plane with holes and a slot", plane});
    mat_cont_struc *l_shape = fx_poly_pts({{0, 0}, {0, 6 * mm}, {2 * mm, 6 * mm}, {2 * mm, 2 * mm},
                                           {5 * mm, 2 * mm}, {6 * mm, mm}, {6 * mm, 0}},
                                          true);
    owned->push_back(l_shape);
    out.push_back({"L with a 45 degree chamfer", {cont_shape_op(l_shape, MAT_COP_OP_UNION)}});
    out.push_back({"islands touching at a vertex",
                   {rect_op(0, 0, 2 * mm, 2 * mm, MAT_COP_OP_UNION), rect_op(2 * mm, 2 * mm, 2 * mm, 2 * mm,
                                                                          MAT_COP_OP_UNION)}});
    return out;
}

TEST_F(FillDriver, ScenariosAreCoveredAndContained)
{
    if (fill_fillers_are_stand_ins())
        GTEST_SKIP() << "the class fillers are not in this build";
    fill_setup round_only = mat_fill_inch_setup;
    round_only.min_square = 0;
    round_only.max_square = 0;
    const fill_setup setups[] = {mat_fill_inch_setup, mat_fill_metric_setup, round_only};
    std::vector<mat_cont_struc *> owned;
    for (const Scenario &sc : scenarios(&owned)) {
        mat_cont_struc *c = fill_region_of(sc.ops);
        ASSERT_NE(c, nullptr) << sc.name;
        for (const fill_setup &base : setups) {
            fill_setup setup = base;
            ASSERT_EQ(mat__fill_contour(c, &fl, &setup), 0) << sc.name;
            /* L: radii within their cap's limits */
            for (int k = 0; k < fl.num; k++) {
                const int r = MAT_W_GET_R(fl.lines[k].w);
                if (MAT_W_GET_CAP(fl.lines[k].w) == MAT_CAP_SQUARE)
                    EXPECT_TRUE(r >= setup.min_square && r <= setup.max_square) << sc.name << " " << r;
                else
                    EXPECT_TRUE(r >= setup.min_round && r <= setup.max_round) << sc.name << " " << r;
            }
            /* C: every stroke within the copper grown by the accuracy; V: the
             * copper opened by the smallest round aperture is covered */
            const FillGeos::fill_verdict v = geos.judge_fill(c, fl, setup);
            for (int k : v.outside)
                ADD_FAILURE() << sc.name << " stroke " << k << " outside the copper";
            EXPECT_TRUE(v.covered) << sc.name << " setup " << &base - setups << " uncovered " << v.bare_area;
        }
        mat__cont_free(c);
    }
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
}

TEST_F(FillDriver, AnIslandWithoutStrokesGoesThroughEveryAttemptAndEndsWithNone)
{
    /* Pieces that take no strokes: a strip too large for one smallest
     * aperture is tried at every angle and in every repaired form. */
    Recording r;
    rec.lay_nothing = true;
    mat_cont_struc *c = fill_region_of({line_op(0, 0, 2000000, 2000000, 30, MAT_CAP_ROUND, MAT_COP_OP_UNION)});
    ASSERT_NE(c, nullptr);
    unlink("/tmp/mat_fill");
    EXPECT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
    EXPECT_EQ(fl.num, 0);
    /* the strip (at 45 degrees) in the pieces of the attempts turned
     * clockwise by 0 .. 270, 30 and 120 (at 45 and 135 it lies along an
     * axis, narrower than the smallest aperture: no pieces); the cleaned
     * form, the ninth attempt, has nothing left, which is too small for a
     * stroke and ends the run */
    for (int d : {45, 135, 15, 105})
        EXPECT_EQ(rec.directions.count(d), 1u) << d;
    /* no dump: the last attempt did not fail */
    EXPECT_NE(access("/tmp/mat_fill", F_OK), 0);
    /* a small island without strokes is taken at once */
    rec.calls = 0;
    mat_cont_struc *small = fx_cont({fx_rect(0, 0, 100, 100, true)});
    EXPECT_EQ(mat__fill_contour(small, &fl, nullptr), 0);
    EXPECT_EQ(rec.calls, 1);
    mat__cont_free(small);
    mat__cont_free(c);
}



/* A generated board plane (1000 clearance holes in a 110 mm square) whose
 * holes touch the plane's cut lines and each other only up to the engine's
 * rounding: it is filled without an internal record (no attempt fails)
 * with legal strokes; the containment and coverage of such pieces are
 * checked piece by piece with the class fillers (the plane's arcs flattened
 * finely enough for GEOS would take too long here). */
TEST_F(FillDriver, ABoardPlaneIsFilledWithoutARecord)
{
    if (fill_fillers_are_stand_ins())
        GTEST_SKIP() << "the class fillers are not in this build";
    const board::layer &plane = board::plane_with_holes(1000);
    std::vector<mat_cont_struc *> owned;
    std::vector<cont_op> ops = board::native_operands(plane, &owned);
    for (size_t i = 1; i < ops.size(); i++)
        ops[i].op = MAT_COP_OP_DIFF;
    mat_cont_struc *c = fill_region_of(ops);
    for (mat_cont_struc *p : owned)
        mat__cont_free(p);
    ASSERT_NE(c, nullptr);
    const fill_setup setup = mat_fill_inch_setup;
    log_recorder::install();
    log_recorder::clear();
    ASSERT_EQ(mat__fill_contour(c, &fl, nullptr), 0);
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 0);
    ASSERT_GT(fl.num, 10000);
    for (int k = 0; k < fl.num; k++) {
        const int r = MAT_W_GET_R(fl.lines[k].w);
        if (MAT_W_GET_CAP(fl.lines[k].w) == MAT_CAP_SQUARE)
            EXPECT_TRUE(r >= setup.min_square && r <= setup.max_square) << k << " " << r;
        else
            EXPECT_TRUE(r >= setup.min_round && r <= setup.max_round) << k << " " << r;
    }
    mat__cont_free(c);
}

} // namespace
