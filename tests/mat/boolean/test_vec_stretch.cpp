/*
 * Polygon stretch: exact boxes of segment polygons, arcs re-fitted within
 * the fit tolerance of the exactly mapped arcs (densely sampled), small
 * stretches, vanishing shrinks, refusals and exhausted memory.
 */
#include <gtest/gtest.h>

#include "mat/boolean/mat_vec_stretch.h"
#include "mat/boolean/vec_offset_util.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"

namespace {

// Stretches polygons about a centre with mat__vec_stretch_poly and mat__vec_stretch_poly_at and
// compares the results with the exact image, which Map recomputes in doubles. Polygons come from
// off_poly, and Freer guards release them when a test leaves early. Straight-edged results are
// matched vertex by vertex, arcs by the distance between sampled outlines in both directions.
// Refusals are checked through the status and the recorded log text, exhausted memory through the
// counters of refusing_manager.
struct Freer {
    mat_cont_struc *p;
    ~Freer()
    {
        if (p)
            mat__cont_free(p);
    }
};

// The refusing manager is installed once for the suite. The log is emptied before each test, so
// counts of logged checks start from zero.
class VecStretch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
};

/* The single polygon of a stretch result. */
const mat_cont_struc *only_poly(const mat_cont_struc *res)
{
    // Null stands for no polygon as well as for several, so one ASSERT_TRUE covers both. The
    // argument is read at once, so callers check it for null first.
    const auto polys = polys_of(res);
    return polys.size() == 1 ? polys[0] : nullptr;
}

limits box_of(const mat_cont_struc *poly)
{
    return MAT_POLY_LIM(poly)->e.lim.limits;
}

/* The exact map of one call. */
struct Map {
    // A point at distance hw from the centre moves by the whole dx, a nearer one by its share:
    // with cx 20000, hw 5000 and dx 1000, x = 25000 goes to 26000 and x = 22500 to 23000. Both
    // half extents must be above zero, since at() divides by them.
    double cx, cy, dx, dy, hw, hh;
    dpt at(double x, double y) const { return {x + (x - cx) * dx / hw, y + (y - cy) * dy / hh}; }
};

Map map_of(const mat_cont_struc *poly, double dx, double dy, point c)
{
    const limits b = box_of(poly);
    // The half extent is the larger distance to the two box sides, so the far side moves by the
    // full stretch and the near one by less. For a box from 0 to 30000, a centre at 16000 and dx
    // 3000, hw is 16000: the left side moves by 3000, the right one by 2625.
    return {(double)c.x,
            (double)c.y,
            dx,
            dy,
            std::max((double)c.x - b.x_min, (double)b.x_max - c.x),
            std::max((double)b.y_max - c.y, (double)c.y - b.y_min)};
}

/* The mapped boundary of the original: straight edges map to straight
 * edges, arcs are sampled at n points each. */
std::vector<dpt> mapped_boundary(const mat_cont_struc *poly, const Map &m, int n)
{
    std::vector<dpt> out;
    for (const Edge &e : edges_of(poly)) {
        if (e.type != MAT_CONT_TYPE_CURVE) {
            out.push_back(m.at(e.ps.x, e.ps.y));
            continue;
        }
        const double r = hypot((double)e.ps.x - e.pc.x, (double)e.ps.y - e.pc.y);
        const double a0 = atan2((double)e.ps.y - e.pc.y, (double)e.ps.x - e.pc.x);
        double a1 = atan2((double)e.pe.y - e.pc.y, (double)e.pe.x - e.pc.x);
        double sw = a1 - a0;
        // Gives the sweep the sign of the turning direction: clockwise from -pi/2 to pi, the
        // difference 3pi/2 becomes -pi/2. Zero is part of the loop condition because a full circle
        // has equal ends, and its 0 must become a whole turn.
        if (e.cw) {
            while (sw >= 0)
                sw -= 2 * M_PI;
        } else {
            while (sw <= 0)
                sw += 2 * M_PI;
        }
        for (int k = 0; k < n; k++) {
            const double a = a0 + sw * k / n;
            out.push_back(m.at(e.pc.x + r * cos(a), e.pc.y + r * sin(a)));
        }
    }
    return out;
}

/* Largest distance of a point of `pts` from the closed polyline `ring`. */
double one_way(const std::vector<dpt> &pts, const std::vector<dpt> &ring)
{
    // This is a directed distance: a piece of ring far from all of pts goes unnoticed, so callers
    // run it both ways.
    double worst = 0;
    for (const dpt &p : pts) {
        long double best = 1e30L;
        for (size_t i = 0; i < ring.size(); i++) {
            const dpt &a = ring[i], &b = ring[(i + 1) % ring.size()];
            best = std::min(best, dist_to_seg(p.x, p.y, a.x, a.y, b.x, b.y));
        }
        worst = std::max(worst, (double)best);
    }
    return worst;
}

TEST_F(VecStretch, SquareAboutItsCentreWidensExactly)
{
    mat_cont_struc *sq = off_poly_pts({{15000, 25000}, {15000, 35000}, {25000, 35000}, {25000, 25000}});
    ASSERT_TRUE(sq);
    Freer f{sq};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__vec_stretch_poly(sq, 1000, 0, &res), 0);
    Freer g{res};
    ASSERT_TRUE(res);
    const mat_cont_struc *p = only_poly(res);
    ASSERT_TRUE(p);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
    const limits b = box_of(p);
    EXPECT_EQ(b.x_min, 14000);
    EXPECT_EQ(b.x_max, 26000);
    EXPECT_EQ(b.y_min, 25000);
    EXPECT_EQ(b.y_max, 35000);
    double area = 0;
    ASSERT_EQ(mat__poly_calc_area(p, &area), 0);
    EXPECT_DOUBLE_EQ(area, 12000.0 * 10000.0);
}

TEST_F(VecStretch, SmallStretchGivesUnchangedCopy)
{
    mat_cont_struc *sq = off_poly({{{0, 0}}, {{0, 5000}, true, {2500, 5000}, true}, {{5000, 5000}}, {{5000, 0}}});
    ASSERT_TRUE(sq);
    Freer f{sq};
    // Both components stay below 100 in size, where the stretch hands back a copy. The negative
    // values show that the magnitude counts, not the sign.
    const double cases[][2] = {{50, 0}, {99, -99}, {-99.5, 20}, {0, 0}};
    for (const auto &c : cases) {
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__vec_stretch_poly(sq, c[0], c[1], &res), 0);
        Freer g{res};
        ASSERT_TRUE(res);
        ASSERT_EQ(MAT_REC_TYPE(res), MAT_CONT_TYPE_POLY);
        char eq = 0;
        ASSERT_EQ(mat__cont_compare(res, sq, 0, &eq), 0);
        EXPECT_TRUE(eq) << c[0] << " " << c[1];
    }
}

TEST_F(VecStretch, SegmentPolygonsMoveVertexByVertex)
{
    std::mt19937 rng(4711);
    const int n_cases = test_count(60, 15);
    for (int t = 0; t < n_cases; t++) {
        const int n = 5 + t % 12;
        std::vector<point> pts = random_star(rng, n, 20000, 60000, 20);
        for (point &p : pts) {
            p.x += 100000;
            p.y -= 30000;
        }
        mat_cont_struc *poly = off_poly_pts(pts);
        ASSERT_TRUE(poly);
        Freer f{poly};
        std::uniform_int_distribution<int> ud(-15000, 30000);
        const double dx = ud(rng), dy = t % 3 == 0 ? 0 : ud(rng);
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__vec_stretch_poly(poly, dx, dy, &res), 0) << t;
        Freer g{res};
        const limits b0 = box_of(poly);
        // This must be the centre that the call without one uses. An odd sum is cut towards zero:
        // -80001 and 20000 give -30000, half a unit above the true middle, so the lower side is
        // the farther one.
        const point c = {(b0.x_min + b0.x_max) / 2, (b0.y_min + b0.y_max) / 2};
        const Map m = map_of(poly, dx, dy, c);
        // Below 100 the result is the unchanged copy, so the mapped places do not apply.
        if (std::max(fabs(dx), fabs(dy)) < 100)
            continue;
        ASSERT_TRUE(res) << t;
        const mat_cont_struc *p = only_poly(res);
        ASSERT_TRUE(p) << t;
        EXPECT_EQ(p->e.poly.nedge, poly->e.poly.nedge) << t;
        /* Every vertex lands on its mapped place, rounded. */
        std::vector<dpt> want;
        for (const point &q : pts)
            want.push_back(m.at(q.x, q.y));
        for (const Edge &e : edges_of(p)) {
            double best = 1e30;
            for (const dpt &w : want)
                best = std::min(best, hypot(w.x - e.ps.x, w.y - e.ps.y));
            // Rounding moves a coordinate by at most 0.5, hence a point by at most sqrt(0.5),
            // about 0.7071. Taking the nearest mapped vertex lets the result start at another
            // vertex.
            EXPECT_LE(best, 0.71) << t;
        }
        /* The far sides move by exactly dx and dy. */
        const limits b = box_of(p);
        // The side farther from the centre moves by exactly dx; the other may fall short by a
        // fraction when the centre was cut. On equal distances both move fully and the right side
        // is checked.
        if (b0.x_max - c.x >= c.x - b0.x_min)
            EXPECT_EQ(b.x_max, b0.x_max + (int)dx) << t;
        else
            EXPECT_EQ(b.x_min, b0.x_min - (int)dx) << t;
        if (b0.y_max - c.y >= c.y - b0.y_min)
            EXPECT_EQ(b.y_max, b0.y_max + (int)dy) << t;
        else
            EXPECT_EQ(b.y_min, b0.y_min - (int)dy) << t;
    }
}

TEST_F(VecStretch, ArcsAreRefittedWithinTolerance)
{
    /* A rounded rectangle, a full circle, a slot and a polygon whose arcs
     * cross the axes through the stretch centre. */
    const std::vector<std::vector<OffEdge>> shapes = {
        {{{0, 4000}}, {{0, 16000}, true, {4000, 16000}, true}, {{4000, 20000}}, {{26000, 20000}, true, {26000, 16000}, true},
         {{30000, 16000}}, {{30000, 4000}, true, {26000, 4000}, true}, {{26000, 0}}, {{4000, 0}, true, {4000, 4000}, true}},
        {{{40000, 0}, true, {0, 0}, true}},
        {{{0, 0}}, {{0, 10000}, true, {0, 15000}, true}, {{0, 20000}}, {{0, 30000}, true, {0, 25000}, false}},
        {{{-30000, -10000}}, {{-30000, 10000}, true, {-20000, 0}, false}, {{30000, 10000}},
         {{30000, -10000}, true, {20000, 0}, false}},
    };
    const double stretches[][2] = {{3000, 1500}, {-4000, 8000}, {12000, 0}, {500, -2500}, {15000, 15000}};
    const int n_stretches = test_count(5, 2);
    for (size_t s = 0; s < shapes.size(); s++) {
        mat_cont_struc *poly = off_poly(shapes[s]);
        ASSERT_TRUE(poly) << s;
        Freer f{poly};
        // The stretch refuses holes, so a counterclockwise shape is turned round first.
        if (!MAT_POLY_GET_ISLAND(poly)) {
            ASSERT_EQ(mat__poly_change_dir(poly), 0);
        }
        for (int k = 0; k < n_stretches; k++) {
            const double *d = stretches[k];
            const limits b0 = box_of(poly);
            // The centre lies off the box middle, so opposite sides move by different amounts.
            const point c = {(b0.x_min + b0.x_max) / 2 + 1000, (b0.y_min + b0.y_max) / 2 - 700};
            mat_cont_struc *res = nullptr;
            ASSERT_EQ(mat__vec_stretch_poly_at(poly, d[0], d[1], c, &res), 0) << s;
            Freer g{res};
            ASSERT_TRUE(res) << s;
            const mat_cont_struc *p = only_poly(res);
            ASSERT_TRUE(p) << s << " " << d[0] << " " << d[1];
            EXPECT_TRUE(MAT_POLY_GET_ISLAND(p));
            const Map m = map_of(poly, d[0], d[1], c);
            // At radius 40000 a full circle in 1000 steps bulges about 0.2 beyond its chords, so
            // sampling uses up hardly any of the bound of 201.
            const std::vector<dpt> want = mapped_boundary(poly, m, 1000);
            const std::vector<dpt> got = densify_sagitta(p, 0.5);
            EXPECT_LE(one_way(want, got), 201) << s << " " << d[0] << " " << d[1];
            // The first direction finds parts of the exact outline that the result lacks, this one
            // finds parts of the result that stray from it.
            EXPECT_LE(one_way(got, want), 201) << s << " " << d[0] << " " << d[1];
            int arcs = 0;
            for (const Edge &e : edges_of(p))
                arcs += e.type == MAT_CONT_TYPE_CURVE;
            // A fine polyline would pass both distance checks, so at least one real arc is
            // demanded.
            EXPECT_GT(arcs, 0) << s << ": arcs stay arcs";
        }
    }
}

TEST_F(VecStretch, ShrinkBeyondTheCentreVanishes)
{
    mat_cont_struc *sq = off_poly_pts({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    ASSERT_TRUE(sq);
    Freer f{sq};
    // res starts as a non-null pointer, so the null afterwards was written by the call.
    mat_cont_struc *res = sq;
    EXPECT_EQ(mat__vec_stretch_poly(sq, -6000, 0, &res), 0);
    EXPECT_EQ(res, nullptr);
    res = sq;
    // One axis is enough: the half height is 5000, so -5001 passes the centre by one although x
    // grows.
    EXPECT_EQ(mat__vec_stretch_poly(sq, 300, -5001, &res), 0);
    EXPECT_EQ(res, nullptr);
    /* Exactly to the centre is still a (degenerate) stretch, not a vanish. */
    ASSERT_EQ(mat__vec_stretch_poly(sq, -4000, 0, &res), 0);
    // There is no guard before this point because res was null or pointed at sq, which f already
    // frees.
    Freer g{res};
    ASSERT_TRUE(res);
    EXPECT_EQ(box_of(only_poly(res)).x_max - box_of(only_poly(res)).x_min, 2000);
}

TEST_F(VecStretch, RefusesHolesAndBadArguments)
{
    mat_cont_struc *sq = off_poly_pts({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}});
    ASSERT_TRUE(sq);
    Freer f{sq};
    // Reversing the clockwise square makes it a hole. The second reversal below makes it an island
    // again, so the later calls fail for their pointers alone.
    ASSERT_EQ(mat__poly_change_dir(sq), 0);
    mat_cont_struc *res = nullptr;
    EXPECT_EQ(mat__vec_stretch_poly(sq, 1000, 0, &res), 23001);
    EXPECT_EQ(mat__vec_stretch_poly_at(sq, 1000, 0, {0, 0}, &res), 23001);
    // One record comes from each entry point. The text is the check's condition with its macros
    // expanded, so rewording either breaks the match.
    EXPECT_EQ(log_recorder::count_check("(((mat_cont_struc *) (poly))->e.poly.flags.is_island)"), 2);
    EXPECT_EQ(res, nullptr);
    ASSERT_EQ(mat__poly_change_dir(sq), 0);
    EXPECT_EQ(mat__vec_stretch_poly(sq, 1000, 0, nullptr), 23001);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(out_cont_p) > 1000)"), 1);
    EXPECT_EQ(mat__vec_stretch_poly(nullptr, 1000, 0, &res), 23001);
}

TEST_F(VecStretch, ExhaustedMemoryFreesEverything)
{
    using refusing_manager::live;
    using refusing_manager::refuse_after;
    mat_cont_struc *poly = off_poly({{{0, 4000}}, {{0, 16000}, true, {4000, 16000}, true}, {{4000, 20000}},
                                     {{26000, 20000}, true, {26000, 16000}, true}, {{30000, 16000}},
                                     {{30000, 4000}, true, {26000, 4000}, true}, {{26000, 0}},
                                     {{4000, 0}, true, {4000, 4000}, true}});
    ASSERT_TRUE(poly);
    Freer f{poly};
    for (int k = 0; k < 500; k++) {
        const int base = live;
        // Successive rounds let k requests through before one is refused, so the failure moves
        // through the stretch from place to place.
        refuse_after = k;
        mat_cont_struc *res = nullptr;
        const int st = mat__vec_stretch_poly(poly, 7000, 3000, &res);
        // Must be read before the reset: -1 is also the idle value and would make every round look
        // refused.
        const bool refused = refuse_after < 0;
        refuse_after = -1;
        if (st != 0)
            EXPECT_EQ(res, nullptr) << k;
        else
            EXPECT_TRUE(res) << k;
        if (res)
            mat__cont_free(res);
        EXPECT_EQ(live, base) << k;
        if (!refused) {
            EXPECT_EQ(st, 0);
            return;
        }
    }
    ADD_FAILURE() << "never ran through";
}

} // namespace
