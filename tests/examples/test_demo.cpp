/* The example host on the sample board: every step succeeds, the union and
 * the clearance agree with GEOS on the same layer, the drill path visits
 * every hole once, every picture is well-formed XML, and the cancel switch
 * ends the run with the engine's cancel status. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <geos_c.h>

#include "bench/board_layer.h"
#include "support/case_count.h"

namespace {

struct run_result {
    int exit_code = -1;
    std::string out;
};

std::string env(const char *name)
{
    const char *v = getenv(name);
    return v != nullptr ? v : "";
}

/* Runs the demo with its standard output captured; the arguments are our
 * own paths, quoted for the shell. */
run_result run_demo(const std::string &out_dir, const std::string &extra_env = "")
{
    const std::string cmd = extra_env + " '" + env("CORELUMETH_HOST_DEMO") + "' '" +
                            env("CORELUMETH_TEST_DATA") + "' '" + out_dir + "' 2>/dev/null";
    run_result r;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = pclose(p);
    r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string step_line(const std::string &out, int step)
{
    const std::regex re("^step " + std::to_string(step) + " .*$", std::regex::multiline);
    std::smatch m;
    return std::regex_search(out, m, re) ? m.str() : "";
}

struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }

    GEOSGeometry *polygon(const board::ring &r)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)r.size() + 1, 2);
        for (unsigned i = 0; i <= r.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, i, r[i % r.size()].x, r[i % r.size()].y);
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
    }
};

class Demo : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        out_dir = env("CORELUMETH_DEMO_OUT");
        ASSERT_FALSE(out_dir.empty());
        ASSERT_FALSE(env("CORELUMETH_HOST_DEMO").empty());
        result = run_demo(out_dir);
    }
    static std::string out_dir;
    static run_result result;
};
std::string Demo::out_dir;
run_result Demo::result;

TEST_F(Demo, EveryStepSucceeds)
{
    EXPECT_EQ(result.exit_code, 0) << result.out;
    for (int step = 1; step <= 19; step++) {
        const std::string line = step_line(result.out, step);
        ASSERT_FALSE(line.empty()) << "step " << step << " missing:\n" << result.out;
        EXPECT_NE(line.find(" status 0 "), std::string::npos) << line;
    }
    printf("%s", result.out.c_str());
}

TEST_F(Demo, ValidationOfThePourFindsNothing)
{
    const std::string line = step_line(result.out, 3);
    EXPECT_NE(line.find(" 0 violations"), std::string::npos) << line;
}

TEST_F(Demo, UnionAndClearanceAgreeWithGeos)
{
    /* the figures are the same in every build; the sanitized one has only
     * its memory checks to add, and the oracle's work would double its time */
    if (TEST_SANITIZED)
        GTEST_SKIP() << "checked in the plain build";
    board::layer L, copper;
    ASSERT_TRUE(board::read(&L, (env("CORELUMETH_TEST_DATA") + "/demo_board.txt").c_str()));
    for (const auto &f : L.f)
        if (f.k != board::PLANE && f.k != board::HOLE)
            copper.f.push_back(f);
    Geos g;
    std::vector<GEOSGeometry *> polys;
    for (const board::ring &r : board::flattened(copper))
        polys.push_back(g.polygon(r));
    GEOSGeometry *coll = GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, polys.data(), (unsigned)polys.size());
    GEOSGeometry *uni = GEOSUnaryUnion_r(g.h, coll);
    GEOSGeom_destroy_r(g.h, coll);
    ASSERT_NE(uni, nullptr);
    /* Holes narrower than the engine's tolerance (254 units, its simplify
     * tolerance in normal precision: a band of half that eats them from
     * every side) may close in the engine; every wider hole must be there.
     * The sample has five such slivers of 50 to 200 units. */
    int islands = GEOSGetNumGeometries_r(g.h, uni), holes = 0, slivers = 0;
    for (int i = 0; i < islands; i++) {
        const GEOSGeometry *part = GEOSGetGeometryN_r(g.h, uni, i);
        for (int k = 0; k < GEOSGetNumInteriorRings_r(g.h, part); k++) {
            GEOSGeometry *hole = GEOSGeom_createPolygon_r(
                g.h, GEOSGeom_clone_r(g.h, GEOSGetInteriorRingN_r(g.h, part, k)), nullptr, 0);
            GEOSGeometry *core = GEOSBuffer_r(g.h, hole, -127.0, 8);
            if (GEOSisEmpty_r(g.h, core))
                slivers++;
            else
                holes++;
            GEOSGeom_destroy_r(g.h, core);
            GEOSGeom_destroy_r(g.h, hole);
        }
    }

    std::smatch m;
    const std::string l1 = step_line(result.out, 1);
    ASSERT_TRUE(std::regex_search(l1, m, std::regex("-> (\\d+) islands, (\\d+) holes"))) << l1;
    EXPECT_EQ(std::stoi(m[1]), islands) << l1;
    EXPECT_GE(std::stoi(m[2]), holes) << l1;
    EXPECT_LE(std::stoi(m[2]), holes + slivers) << l1;

    /* the enlarge joins corners with mitres clipped at ten times the margin */
    GEOSBufferParams *bp = GEOSBufferParams_create_r(g.h);
    GEOSBufferParams_setJoinStyle_r(g.h, bp, GEOSBUF_JOIN_MITRE);
    GEOSBufferParams_setMitreLimit_r(g.h, bp, 10.0);
    GEOSGeometry *grown = GEOSBufferWithParams_r(g.h, uni, bp, 0.2 * board::MM);
    GEOSBufferParams_destroy_r(g.h, bp);
    double want = 0;
    GEOSArea_r(g.h, grown, &want);
    want /= (double)board::MM * board::MM;
    const std::string l2 = step_line(result.out, 2);
    ASSERT_TRUE(std::regex_search(l2, m, std::regex("clearance union \\d+ islands, \\d+ holes, ([0-9.]+) mm2"))) << l2;
    const double got = std::stod(m[1]);
    EXPECT_LE(fabs(got - want), 1e-3 * want) << "clearance area " << got << " mm2, GEOS " << want << " mm2";
    printf("union: %d islands, %d holes (GEOS, and %d narrower than 254 units); clearance %.4f mm2, GEOS %.4f mm2\n", islands, holes, slivers, got, want);
    GEOSGeom_destroy_r(g.h, grown);
    GEOSGeom_destroy_r(g.h, uni);
}

TEST_F(Demo, PadFillSucceeds)
{
    const std::string line = step_line(result.out, 15);
    EXPECT_NE(line.find(" status 0 "), std::string::npos) << line;
    EXPECT_EQ(line.find(" 0 line and 0 arc strokes"), std::string::npos) << line;
}

/* The outline and its cut-out, drawn as five loose chains with gaps, come
 * back as one contour with one hole, by joining and nesting and by the
 * outline of the same edges as loose shapes. */
TEST_F(Demo, ChainsBecomeAContourWithAHole)
{
    const std::string line = step_line(result.out, 16);
    EXPECT_NE(line.find(" status 0 "), std::string::npos) << line;
    EXPECT_NE(line.find("5 chains -> 2 polygon(s) -> 1 contour(s) with 1 hole(s)"), std::string::npos) << line;
    EXPECT_NE(line.find("loose shapes -> a contour with 1 hole(s)"), std::string::npos) << line;
}

TEST_F(Demo, PourFillLaysStrokes)
{
    const std::string line = step_line(result.out, 17);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(" status 0  (\\d+) polygons: (\\d+) line strokes"))) << line;
    EXPECT_GT(std::stoi(m[1]), 1) << line;
    EXPECT_GT(std::stoi(m[2]), 1000) << line;
    EXPECT_NE(result.out.find("17_pour_fill.svg"), std::string::npos);
}

TEST_F(Demo, GrownPiecesCoverTheUnionWithOverlaps)
{
    const std::string line = step_line(result.out, 18);
    ASSERT_NE(line.find(" status 0 "), std::string::npos) << line;
    double with = 0, uni = 0;
    const size_t at = line.find(" mm, ");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_EQ(sscanf(line.c_str() + at, " mm, %lf mm2 with overlaps (union %lf", &with, &uni), 2) << line;
    EXPECT_GT(with, uni) << line;
}

TEST_F(Demo, PatternFillOfThePourSucceeds)
{
    const std::string line = step_line(result.out, 19);
    ASSERT_FALSE(line.empty()) << result.out;
    EXPECT_NE(line.find(" status 0 "), std::string::npos) << line;
    int dots = 0, strokes = 0, pieces = 0, strips = 0;
    ASSERT_EQ(sscanf(line.c_str() + line.find("pour: "), "pour: %d dots, %d strokes and %d cut pieces, %d frame", &dots,
                     &strokes, &pieces, &strips),
              4)
        << line;
    EXPECT_GT(dots, 0);
    EXPECT_GT(strokes, 0);
    EXPECT_GT(pieces, 0);
    EXPECT_GT(strips, 0);
    EXPECT_NE(result.out.find("19_pattern_fill.svg"), std::string::npos);
}

TEST_F(Demo, DrillPathVisitsEveryHoleOnce)
{
    std::ifstream drills(env("CORELUMETH_TEST_DATA") + "/demo_board_drill.txt");
    int n = 0;
    for (std::string line; std::getline(drills, line);)
        n += !line.empty();
    ASSERT_GT(n, 0);
    std::ifstream order(out_dir + "/4_drill_order.txt");
    std::vector<int> seen((size_t)n, 0);
    int count = 0;
    for (int v; order >> v; count++) {
        ASSERT_TRUE(v >= 0 && v < n) << v;
        EXPECT_EQ(seen[(size_t)v]++, 0) << "hole " << v << " twice";
    }
    EXPECT_EQ(count, n);
}

TEST_F(Demo, EveryPictureIsWellFormed)
{
    DIR *d = opendir(out_dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> svgs;
    for (dirent *e; (e = readdir(d)) != nullptr;) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0)
            svgs.push_back(out_dir + "/" + name);
    }
    closedir(d);
    EXPECT_GE(svgs.size(), 7u);
    for (const std::string &path : svgs) {
        /* each picture is named in the demo's output */
        EXPECT_NE(result.out.find("-> " + path), std::string::npos) << path;
        const std::string cmd = "xmllint --noout '" + path + "'";
        EXPECT_EQ(system(cmd.c_str()), 0) << path;
    }
}

TEST(DemoCancel, TheSwitchEndsTheRunWithTheCancelStatus)
{
    const std::string out_dir = env("CORELUMETH_DEMO_OUT") + "_cancel";
    run_result r = run_demo(out_dir, "CORELUMETH_DEMO_CANCEL=1");
    EXPECT_EQ(r.exit_code, 3) << r.out;
    EXPECT_NE(step_line(r.out, 2).find(" status 19005 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cancel status 19005"), std::string::npos) << r.out;
}

} // namespace
