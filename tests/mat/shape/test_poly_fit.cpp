/* Arc fitting of the smoothing (tol > 500): runs of chords that follow a
 * circle become arcs, joints are repaired and neighbours merged; the band
 * tests against a sampling oracle; random chord drawings stay within the
 * tolerance. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <unordered_map>
#include <vector>

#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

const int k_max_radius = 10160000;

class Fit : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        /* the static table, marks and lists stay allocated after first use */
        static bool warmed = false;
        if (!warmed) {
            mat_cont_struc *p = build_pts(arc_chain(1000000, 0.0, M_PI / 2, 30, true));
            mat__poly_simplify_and_smoothen(&p, 1000, 40, k_max_radius, 0);
            mat__poly_free(p);
            p = build_pts(rounded_rect_pts(400000, 300000, 50000, 24, 0));
            mat__poly_simplify_and_smoothen(&p, 1000, 40, k_max_radius, 0);
            mat__poly_free(p);
            warmed = true;
        }
        log_recorder::clear();
        blocks_ = live_blocks_now();
    }
    void TearDown() override { EXPECT_EQ(live_blocks_now(), blocks_) << "leaked blocks"; }
    int blocks_ = 0;

  public:
    /* Chord vertices of the arc about the origin from angle a0 over sweep,
     * `chords` chords; with `close` the origin closes the polygon. */
    static std::vector<point> arc_chain(double r, double a0, double sweep, int chords, bool close)
    {
        std::vector<point> v;
        if (close)
            v.push_back({0, 0});
        for (int i = 0; i <= chords; i++) {
            double a = a0 + sweep * i / chords;
            v.push_back({(int)lround(r * cos(a)), (int)lround(r * sin(a))});
        }
        return v;
    }
    /* A w x h rectangle about the origin with corners of radius rc drawn as
     * k chords each, clockwise or counter-clockwise. */
    static std::vector<point> rounded_rect_pts(int w, int h, int rc, int k, int cw)
    {
        std::vector<point> v;
        double cx[] = {w / 2.0 - rc, -w / 2.0 + rc, -w / 2.0 + rc, w / 2.0 - rc};
        double cy[] = {h / 2.0 - rc, h / 2.0 - rc, -h / 2.0 + rc, -h / 2.0 + rc};
        for (int c = 0; c < 4; c++)
            for (int i = 0; i <= k; i++) {
                double a = M_PI / 2 * c + M_PI / 2 * i / k;
                v.push_back({(int)lround(cx[c] + rc * cos(a)), (int)lround(cy[c] + rc * sin(a))});
            }
        if (cw)
            std::reverse(v.begin(), v.end());
        return v;
    }
};

int smooth(mat_cont_struc **p, int tol, int max_radius = k_max_radius)
{
    return mat__poly_simplify_and_smoothen(p, tol, 40, max_radius, 0);
}

int count_type(const mat_cont_struc *p, int type)
{
    int n = 0;
    for (int i = 0; i < p->e.poly.nedge; i++)
        n += MAT_REC_TYPE(MAT_POLY_EDGE(p, i)) == type;
    return n;
}

/* A checked polygon whose edges join end to start, arcs equidistant. */
void expect_valid(const mat_cont_struc *p)
{
    ASSERT_EQ(MAT_REC_TYPE(p), MAT_CONT_TYPE_POLY);
    ASSERT_EQ(MAT_REC_TYPE(p + 1), MAT_CONT_TYPE_LIM);
    EXPECT_EQ(MAT_POLY_GET_CHECKED(p), 1);
    int n = p->e.poly.nedge;
    ASSERT_GE(n, 1);
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(p, i), *f = MAT_POLY_EDGE(p, (i + 1) % n);
        int t = MAT_REC_TYPE(e);
        ASSERT_TRUE(t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE);
        EXPECT_EQ(e->e.seg.pe.x, f->e.seg.ps.x);
        EXPECT_EQ(e->e.seg.pe.y, f->e.seg.ps.y);
        if (t == MAT_CONT_TYPE_CURVE) {
            const mat_curve &c = e->e.curve;
            double rs = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
            double re = hypot((double)c.pe.x - c.pc.x, (double)c.pe.y - c.pc.y);
            EXPECT_NEAR(rs, re, 1.5);
        }
    }
}

/* ------------------------------------------------------------------ */

TEST_F(Fit, QuarterCircleOfThirtyChordsBecomesOneArc)
{
    for (int hole = 0; hole <= 1; hole++) {
        std::vector<point> v = arc_chain(1000000, 0.0, M_PI / 2, 30, true);
        if (hole == 0)
            std::reverse(v.begin(), v.end());
        mat_cont_struc *p = build_pts(v);
        ASSERT_NE(p, nullptr);
        mat_cont_struc *orig = dup_poly(p);
        ASSERT_EQ(smooth(&p, 1000), 0);
        expect_valid(p);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), MAT_POLY_GET_ISLAND(orig));
        ASSERT_EQ(p->e.poly.nedge, 3);
        ASSERT_EQ(count_type(p, MAT_CONT_TYPE_CURVE), 1);
        for (int i = 0; i < 3; i++) {
            const mat_cont_struc *e = MAT_POLY_EDGE(p, i);
            if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
                continue;
            const mat_curve &c = e->e.curve;
            /* a clockwise run of the island turns the other way round */
            EXPECT_EQ(MAT_CURVE_GET_CW(c.flags), hole == 0);
            EXPECT_LE(hypot(c.pc.x, c.pc.y), 1000.0);
            EXPECT_NEAR(fabs(arc_sweep(c)), M_PI / 2, 0.01);
        }
        EXPECT_LE(hausdorff(orig, p, 2000.0), 1000.0);
        mat__poly_free(orig);
        mat__poly_free(p);

        /* a radius above max_radius is never fitted: the chords stay */
        p = build_pts(v);
        mat_cont_struc *keep = p;
        ASSERT_EQ(smooth(&p, 1000, 500000), 0);
        EXPECT_EQ(p, keep);
        EXPECT_EQ(p->e.poly.nedge, 32);
        mat__poly_free(p);
    }
}

/* Fills the table of a polygon without vertex reduction and runs the
 * fitting pass alone; returns the number of entries it absorbed. */
int fit_only(const mat_cont_struc *p, std::vector<mat_poly_smooth_edge> &table, int tol)
{
    mat_poly_smooth_edge *t = nullptr;
    int n = 0, cap = 0, ignored = 0;
    EXPECT_EQ(mat_poly_smooth_edges(p, &t, &n, &cap), 0);
    EXPECT_EQ(mat_poly_fit_arcs(p, t, n, tol, 40, k_max_radius, tol / 4, 0, &ignored), 0);
    table.assign(t, t + n);
    tov__mem_free(t, 0, __FILE__, __LINE__);
    return ignored;
}

TEST_F(Fit, WhichRunsAreFitted)
{
    struct {
        const char *what;
        double step; /* turn between chords */
        int chords;
        bool fitted;
    } cases[] = {
        {"steps above 0.5 radian", 0.6, 8, false},
        {"steps below 0.0001 radian", 0.00005, 12, false},
        {"two turning chords", 0.05, 2, false},
        {"three turning chords", 0.05, 3, true},
        {"a steady run", 0.05, 20, true},
    };
    for (auto &c : cases) {
        /* chords of length 20,000 about a circle of the matching radius */
        double r = 10000 / sin(c.step / 2);
        std::vector<point> v = arc_chain(r, 0.3, c.step * c.chords, c.chords, false);
        /* close far below, so the closing edges turn by more than 0.5 */
        point a = v.front(), b = v.back();
        v.push_back({b.x, b.y - 3000000});
        v.push_back({a.x, a.y - 3000000});
        mat_cont_struc *p = build_pts(v);
        ASSERT_NE(p, nullptr) << c.what;
        std::vector<mat_poly_smooth_edge> t;
        int ignored = fit_only(p, t, 1000);
        int arcs = 0;
        for (auto &e : t)
            arcs += e.state == MAT_POLY_SMOOTH_CW_ARC || e.state == MAT_POLY_SMOOTH_CCW_ARC;
        EXPECT_EQ(arcs > 0, c.fitted) << c.what;
        EXPECT_EQ(ignored, c.fitted ? c.chords - 1 : 0) << c.what;
        mat__poly_free(p);
    }
}

TEST_F(Fit, FlatArcBecomesOneSegment)
{
    /* 12 chords turning by 0.01 about a radius of 120,000: the fitted arc
     * is 216 units high, below tol / 4 */
    std::vector<point> v = arc_chain(120000, M_PI / 2 + 0.06, -0.12, 12, false);
    point a = v.front(), b = v.back();
    v.push_back({b.x, b.y - 30000});
    v.push_back({a.x, a.y - 30000});
    mat_cont_struc *p = build_pts(v);
    ASSERT_NE(p, nullptr);
    mat_cont_struc *orig = dup_poly(p);
    ASSERT_EQ(smooth(&p, 1000), 0);
    expect_valid(p);
    EXPECT_EQ(p->e.poly.nedge, 4);
    EXPECT_EQ(count_type(p, MAT_CONT_TYPE_CURVE), 0);
    EXPECT_LE(hausdorff(orig, p, 200.0), 1000.0);
    mat__poly_free(orig);
    mat__poly_free(p);
}

TEST_F(Fit, SShapedRunIsCutWhereTheTurnChanges)
{
    /* 16 chords turning left about one centre, then 16 turning right
     * about another: two arcs of opposite directions */
    std::vector<point> v = arc_chain(200000, -M_PI / 2, M_PI / 2, 16, false);
    std::vector<point> w = arc_chain(200000, M_PI, -M_PI / 2, 16, false);
    for (size_t i = 1; i < w.size(); i++)
        v.push_back({w[i].x + 400000, w[i].y});
    point a = v.front(), b = v.back();
    v.push_back({b.x, a.y - 100000});
    v.push_back({a.x, a.y - 100000});
    mat_cont_struc *p = build_pts(v);
    ASSERT_NE(p, nullptr);
    mat_cont_struc *orig = dup_poly(p);
    ASSERT_EQ(smooth(&p, 1000), 0);
    expect_valid(p);
    ASSERT_EQ(count_type(p, MAT_CONT_TYPE_CURVE), 2);
    int cw[2], k = 0;
    for (int i = 0; i < p->e.poly.nedge; i++)
        if (MAT_REC_TYPE(MAT_POLY_EDGE(p, i)) == MAT_CONT_TYPE_CURVE)
            cw[k++] = MAT_CURVE_GET_CW(MAT_POLY_EDGE(p, i)->e.curve.flags);
    EXPECT_NE(cw[0], cw[1]);
    EXPECT_LE(hausdorff(orig, p, 2000.0), 1000.0);
    mat__poly_free(orig);
    mat__poly_free(p);
}

TEST_F(Fit, ShortSegmentIsAbsorbedByItsLongNeighbour)
{
    /* a 300 x 300 chamfer at one corner goes into the side before it */
    mat_cont_struc *p = build_pts({{0, 0}, {0, 10000}, {9700, 10000}, {10000, 9700}, {10000, 0}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(smooth(&p, 1000), 0);
    expect_valid(p);
    ASSERT_EQ(p->e.poly.nedge, 4);
    EXPECT_EQ(MAT_POLY_EDGE(p, 1)->e.seg.ps.y, 10000);
    EXPECT_EQ(MAT_POLY_EDGE(p, 2)->e.seg.ps.x, 10000);
    EXPECT_EQ(MAT_POLY_EDGE(p, 2)->e.seg.ps.y, 9700);
    mat__poly_free(p);
    /* at tol 500 nothing of the kind happens */
    p = build_pts({{0, 0}, {0, 10000}, {9700, 10000}, {10000, 9700}, {10000, 0}});
    mat_cont_struc *keep = p;
    ASSERT_EQ(smooth(&p, 500), 0);
    EXPECT_EQ(p, keep);
    mat__poly_free(p);
}

TEST_F(Fit, ArcsOfOneCircleMerge)
{
    const int r = 1000000;
    int h = (int)lround(r * M_SQRT1_2);
    std::vector<PEdge> e(4);
    e[0].p = {0, 0};
    e[1].p = {r, 0};
    e[1].arc = true;
    e[1].c = {0, 0};
    e[2].p = {h, h};
    e[2].arc = true;
    e[2].c = {0, 0};
    e[3].p = {0, r};
    mat_cont_struc *p = build_poly(e);
    ASSERT_NE(p, nullptr);
    mat_cont_struc *orig = dup_poly(p);
    ASSERT_EQ(smooth(&p, 1000), 0);
    expect_valid(p);
    ASSERT_EQ(p->e.poly.nedge, 3);
    const mat_curve &c = MAT_POLY_EDGE(p, 1)->e.curve;
    ASSERT_EQ(MAT_REC_TYPE(MAT_POLY_EDGE(p, 1)), MAT_CONT_TYPE_CURVE);
    EXPECT_EQ(c.ps.x, r);
    EXPECT_EQ(c.pe.y, r);
    EXPECT_NEAR(fabs(arc_sweep(c)), M_PI / 2, 1e-6);
    EXPECT_LE(hausdorff(orig, p, 2000.0), 1.5);
    mat__poly_free(orig);
    mat__poly_free(p);
}

/* ---- joint repair on hand-made tables ---- */

mat_poly_smooth_edge arc_entry(point ps, point pe, point pc, int cw, int state)
{
    mat_poly_smooth_edge e;
    memset(&e, 0, sizeof e);
    e.type = MAT_CONT_TYPE_CURVE;
    e.ps = ps;
    e.pe = pe;
    e.pc = pc;
    e.cw = cw;
    e.state = state;
    mat_poly_smooth_seg_geometry(&e);
    e.is_short = 0;
    return e;
}

mat_poly_smooth_edge seg_entry(point ps, point pe)
{
    mat_poly_smooth_edge e;
    memset(&e, 0, sizeof e);
    e.type = MAT_CONT_TYPE_SEG;
    e.ps = ps;
    e.pe = pe;
    mat_poly_smooth_seg_geometry(&e);
    return e;
}

TEST_F(Fit, JointRepairOfOppositeArcs)
{
    mat_cont_struc *p = build_pts({{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}});
    ASSERT_NE(p, nullptr);
    /* out along a circle and back to the start: both go */
    std::vector<mat_poly_smooth_edge> t = {
        seg_entry({-50000, 0}, {10000, 0}),
        arc_entry({10000, 0}, {0, 10000}, {0, 0}, 0, MAT_POLY_SMOOTH_CCW_ARC),
        arc_entry({0, 10000}, {10000, 0}, {30, 0}, 1, MAT_POLY_SMOOTH_CW_ARC),
        seg_entry({10000, 0}, {-50000, 0}),
    };
    int ignored = 0;
    ASSERT_EQ(mat_poly_repair_joints(p, t.data(), 4, 1000, 0, &ignored), 0);
    EXPECT_EQ(ignored, 2);
    EXPECT_EQ(t[1].state, MAT_POLY_SMOOTH_IGNORED);
    EXPECT_EQ(t[2].state, MAT_POLY_SMOOTH_IGNORED);
    EXPECT_TRUE(log_recorder::checks().empty());

    /* out and back to somewhere else: the table is inconsistent */
    t = {
        seg_entry({-50000, 0}, {10000, 0}),
        arc_entry({10000, 0}, {0, 10000}, {0, 0}, 0, MAT_POLY_SMOOTH_CCW_ARC),
        arc_entry({0, 10000}, {7071, 7071}, {30, 0}, 1, MAT_POLY_SMOOTH_CW_ARC),
        seg_entry({7071, 7071}, {-50000, 0}),
    };
    ignored = 0;
    EXPECT_EQ(mat_poly_repair_joints(p, t.data(), 4, 1000, 0, &ignored), 20001);
    ASSERT_EQ(log_recorder::checks().size(), 1u);
    EXPECT_EQ(log_recorder::checks()[0], "edges[ne].cw == edges[prv_valid].cw");
    mat__poly_free(p);
}

TEST_F(Fit, JointMovesToTheFarCrossing)
{
    mat_cont_struc *p = build_pts({{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}});
    ASSERT_NE(p, nullptr);
    /* a new arc that ends past the segment after it: the segment's line
     * crosses the arc at (6000, 8000) */
    std::vector<mat_poly_smooth_edge> t = {
        seg_entry({-50000, -50000}, {10000, 0}),
        arc_entry({10000, 0}, {0, 10000}, {0, 0}, 0, MAT_POLY_SMOOTH_CCW_ARC),
        seg_entry({0, 10000}, {10000, 5000}),
        seg_entry({10000, 5000}, {-50000, -50000}),
    };
    /* the segment (0,10000)-(10000,5000) meets the circle again at
     * (8000, 6000) */
    int ignored = 0;
    ASSERT_EQ(mat_poly_repair_joints(p, t.data(), 4, 1000, 0, &ignored), 0);
    EXPECT_EQ(t[1].pe.x, 8000);
    EXPECT_EQ(t[1].pe.y, 6000);
    EXPECT_EQ(t[2].ps.x, 8000);
    EXPECT_EQ(t[2].ps.y, 6000);
    EXPECT_EQ(ignored, 0);
    mat__poly_free(p);
}

TEST_F(Fit, ArgumentChecks)
{
    mat_cont_struc *open = nullptr;
    ASSERT_EQ(mat__poly_create(4, &open), 0);
    mat_poly_smooth_edge e[2];
    memset(e, 0, sizeof e);
    int ignored = 0, ok = 0, as = 0, ae = 0, h = 0, count = 0, stop = 0;
    point pc, a = {0, 0}, b = {1, 1};
    mat_curve arc = {{0, 0}, {0, 0}, {0, 0}, 0};
    const std::string closed =
        "((unsigned int)(poly) > 1000) && ( ((((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) "
        "((poly)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (poly))->e.poly.flags.is_checked))";
    EXPECT_EQ(mat_poly_fit_arcs(open, e, 0, 1000, 40, 1, 250, 0, &ignored), 20001);
    EXPECT_EQ(mat_poly_fit_arc(nullptr, 0, 1, e, 1000, 40, 1, 0, 1, &ok, &as, &ae, &pc, &h), 20001);
    EXPECT_EQ(mat_poly_repair_joints(open, e, 0, 1000, 0, &ignored), 20001);
    EXPECT_EQ(mat_poly_merge_neighbours(open, e, 0, 1000, &ignored), 20001);
    EXPECT_EQ(mat_poly_arc_band(10, 1000, open, 0, 0, &arc, &count, &stop), 20001);
    EXPECT_EQ(mat_poly_line_band(1000, 0, open, 0, &a, &b, &count, &stop), 20001);
    std::vector<std::string> checks = log_recorder::checks();
    ASSERT_EQ(checks.size(), 6u);
    for (auto &c : checks)
        EXPECT_EQ(c, closed);
    mat__poly_free(open);

    mat_cont_struc *p = build_pts({{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}});
    log_recorder::clear();
    EXPECT_EQ(mat_poly_fit_arc(p, 2, 2, e, 1000, 40, 1, 0, 1, &ok, &as, &ae, &pc, &h), 20001);
    EXPECT_EQ(mat_poly_fit_arc(p, 0, 1, e, 1000, 40, 1, 0, 0, &ok, &as, &ae, &pc, &h), 20001);
    EXPECT_EQ(mat_poly_arc_band(10, 1000, p, 0, 5, &arc, &count, &stop), 20001);
    EXPECT_EQ(mat_poly_fit_arcs(p, nullptr, 4, 1000, 40, 1, 250, 0, &ignored), 20001);
    checks = log_recorder::checks();
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0], "start >= 0 && start < end && end <= poly->e.poly.nedge");
    EXPECT_EQ(checks[1], "dir == 1 || dir == -1");
    EXPECT_EQ(checks[2], "start >= 0 && start <= end && end <= poly->e.poly.nedge");
    EXPECT_EQ(checks[3], "((unsigned int)(edges) > 1000)");
    mat__poly_free(p);
}

/* ---- the band tests against sampling ---- */

std::vector<dpt> sample_record(const mat_cont_struc *rec, int n)
{
    std::vector<dpt> out;
    const mat_curve &c = rec->e.curve;
    if (MAT_REC_TYPE(rec) != MAT_CONT_TYPE_CURVE) {
        for (int k = 0; k <= n; k++)
            out.push_back({c.ps.x + (double)(c.pe.x - c.ps.x) * k / n, c.ps.y + (double)(c.pe.y - c.ps.y) * k / n});
        return out;
    }
    double as = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    double r = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    double s = arc_sweep(c);
    for (int k = 0; k <= n; k++)
        out.push_back({c.pc.x + r * cos(as + s * k / n), c.pc.y + r * sin(as + s * k / n)});
    return out;
}

double dist_pt_seg(dpt q, dpt a, dpt b)
{
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return hypot(a.x + t * dx - q.x, a.y + t * dy - q.y);
}

/* Distance from a point to an arc: to its circle when the point's
 * direction from the centre lies within the sweep, else to the nearer end
 * (the arc's end taken on the circle of the start radius). */
double dist_pt_arc(dpt q, const mat_curve &c)
{
    double r = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    double as = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    double s = arc_sweep(c);
    double aq = atan2(q.y - c.pc.y, q.x - c.pc.x);
    double along = s > 0 ? aq - as : as - aq; /* turned from the start in the arc's sense */
    while (along < 0)
        along += 2 * M_PI;
    while (along >= 2 * M_PI)
        along -= 2 * M_PI;
    if (along <= fabs(s))
        return fabs(hypot(q.x - c.pc.x, q.y - c.pc.y) - r);
    dpt e = {c.pc.x + r * cos(as + s), c.pc.y + r * sin(as + s)};
    return fmin(hypot(q.x - c.ps.x, q.y - c.ps.y), hypot(q.x - e.x, q.y - e.y));
}

TEST_F(Fit, BandsAgreeWithSampling)
{
    std::uniform_int_distribution<int> coord(-20000, 20000);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 300;
#else
    const int cases = 2000;
#endif
    /* the distance dispatcher keeps its work lists after first use: a
     * first pass over the same cases makes them before the blocks are
     * counted */
    int agreed_in = 0, agreed_out = 0, arc_in = 0;
    for (int pass = 0; pass < 2; pass++) {
        std::mt19937 rng(5);
        if (pass == 1)
            blocks_ = live_blocks_now();
        for (int t = 0; t < cases; t++) {
            /* a triangle whose first edge is a random segment or arc */
            std::vector<PEdge> pe(3);
            pe[0].p = {coord(rng), coord(rng)};
            pe[1].p = {coord(rng), coord(rng)};
            pe[2].p = {pe[0].p.x + 60000, pe[0].p.y - 70000};
            if (rng() & 1) {
                pe[0].arc = true;
                pe[0].cw = rng() & 1;
                pe[0].c = {coord(rng), coord(rng)};
            }
            mat_cont_struc *p = build_poly(pe);
            ASSERT_NE(p, nullptr);
            const mat_cont_struc *edge = MAT_POLY_EDGE(p, 0);
            std::vector<dpt> es = sample_record(edge, 3000);
            int tol = 1000 + (int)(rng() % 8000);

            /* half of the skeletons are drawn near the edge, so that both
             * answers come up often */
            const bool near = rng() & 1;
            std::uniform_int_distribution<int> nudge(-tol, tol);
            const mat_curve &ec = edge->e.curve;

            /* line band */
            point a = {coord(rng), coord(rng)}, b = {coord(rng), coord(rng)};
            if (near) {
                a = {ec.ps.x + nudge(rng), ec.ps.y + nudge(rng)};
                b = {ec.pe.x + nudge(rng), ec.pe.y + nudge(rng)};
            }
            double worst = 0;
            for (dpt q : es)
                worst = fmax(worst, dist_pt_seg(q, {(double)a.x, (double)a.y}, {(double)b.x, (double)b.y}));
            int count = -1, stop = -1;
            ASSERT_EQ(mat_poly_line_band(tol, 0, p, 1, &a, &b, &count, &stop), 0);
            if (fabs(worst - tol) > 2.0) {
                EXPECT_EQ(count, worst < tol ? 1 : 0) << "line case " << t << " worst " << worst << " tol " << tol;
                EXPECT_EQ(stop, count);
                (worst < tol ? agreed_in : agreed_out)++;
            }

            /* arc band of a random arc */
            mat_curve arc;
            arc.pc = {coord(rng), coord(rng)};
            arc.ps = {coord(rng), coord(rng)};
            arc.flags = (rng() & 1) ? MAT_CURVE_CW_BIT : 0;
            double ang = (double)(rng() % 6283) / 1000.0;
            if (near && MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE) {
                /* the edge's own arc, moved a little */
                arc.pc = {ec.pc.x + nudge(rng) / 2, ec.pc.y + nudge(rng) / 2};
                arc.ps = {ec.ps.x + nudge(rng) / 2, ec.ps.y + nudge(rng) / 2};
                arc.flags = ec.flags;
                ang = atan2((double)ec.pe.y - arc.pc.y, (double)ec.pe.x - arc.pc.x);
            } else if (near) {
                /* a flat arc over the segment */
                double mx = (ec.ps.x + ec.pe.x) / 2.0, my = (ec.ps.y + ec.pe.y) / 2.0;
                double dx = ec.pe.x - ec.ps.x, dy = ec.pe.y - ec.ps.y, len = hypot(dx, dy) + 1.0;
                double far = 200000.0 + (double)(rng() % 800000);
                arc.pc = {(int)lround(mx - dy / len * far), (int)lround(my + dx / len * far)};
                arc.ps = {ec.ps.x + nudge(rng) / 2, ec.ps.y + nudge(rng) / 2};
                arc.flags = 0;
                ang = atan2((double)ec.pe.y - arc.pc.y, (double)ec.pe.x - arc.pc.x);
            }
            double r = hypot((double)arc.ps.x - arc.pc.x, (double)arc.ps.y - arc.pc.y);
            arc.pe = {(int)lround(arc.pc.x + r * cos(ang)), (int)lround(arc.pc.y + r * sin(ang))};
            int radius = (int)r;
            double near_c = INFINITY, far_c = 0, off_arc = 0;
            for (dpt q : es) {
                double d = hypot(q.x - arc.pc.x, q.y - arc.pc.y);
                near_c = fmin(near_c, d);
                far_c = fmax(far_c, d);
                off_arc = fmax(off_arc, dist_pt_arc(q, arc));
            }
            bool margins = fabs(near_c - (radius - tol)) > 2.0 && fabs(far_c - (radius + tol)) > 2.0 &&
                           fabs(off_arc - tol) > 2.0;
            ASSERT_EQ(mat_poly_arc_band(radius, tol, p, 0, 1, &arc, &count, &stop), 0);
            if (margins) {
                bool in = near_c > radius - tol && far_c < radius + tol && off_arc < tol;
                EXPECT_EQ(count, in ? 1 : 0) << "arc case " << t << " near " << near_c << " far " << far_c << " off "
                                             << off_arc << " radius " << radius << " tol " << tol;
                (in ? agreed_in : agreed_out)++;
                arc_in += in;
            }
            mat__poly_free(p);
        }
        if (pass == 0)
            agreed_in = agreed_out = arc_in = 0;
    }
    /* both answers must have been exercised */
    EXPECT_GT(agreed_in, cases / 20);
    EXPECT_GT(agreed_out, cases / 20);
    EXPECT_GT(arc_in, cases / 20);
}

/* ---- Hausdorff distance up to a bound, with a grid of chain pieces ---- */

/* Boundary points with arcs cut finely enough that each chord lies within
 * 0.1 unit of its arc. */
std::vector<dpt> fine_chain(const mat_cont_struc *p)
{
    std::vector<dpt> out;
    for (int i = 0; i < p->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(p, i);
        out.push_back({(double)e->e.seg.ps.x, (double)e->e.seg.ps.y});
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        const mat_curve &c = e->e.curve;
        double as = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
        double rs = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        double re = hypot((double)c.pe.x - c.pc.x, (double)c.pe.y - c.pc.y);
        double s = arc_sweep(c);
        double step = 2 * acos(1 - 0.1 / fmax(rs, 1.0));
        int n = 1 + (int)(fabs(s) / step);
        for (int k = 1; k < n; k++) {
            double t = (double)k / n;
            double r = rs + t * (re - rs);
            out.push_back({c.pc.x + r * cos(as + t * s), c.pc.y + r * sin(as + t * s)});
        }
    }
    return out;
}

/* Pieces of a closed chain filed under every grid cell they pass near. */
struct ChainGrid {
    double cell;
    std::vector<dpt> chain;
    std::unordered_map<long long, std::vector<int>> cells;
    static long long key(long long i, long long j) { return i * 4000003LL + j; }
    ChainGrid(const std::vector<dpt> &c, double cell_size) : cell(cell_size), chain(c)
    {
        size_t n = chain.size();
        for (size_t k = 0; k < n; k++) {
            dpt a = chain[k], b = chain[(k + 1) % n];
            int steps = 1 + (int)(hypot(b.x - a.x, b.y - a.y) / (cell / 2));
            long long last = LLONG_MIN;
            for (int s = 0; s <= steps; s++) {
                double x = a.x + (b.x - a.x) * s / steps, y = a.y + (b.y - a.y) * s / steps;
                long long i = (long long)floor(x / cell), j = (long long)floor(y / cell);
                if (key(i, j) == last)
                    continue;
                last = key(i, j);
                for (int di = -1; di <= 1; di++)
                    for (int dj = -1; dj <= 1; dj++) {
                        auto &v = cells[key(i + di, j + dj)];
                        if (v.empty() || v.back() != (int)k)
                            v.push_back((int)k);
                    }
            }
        }
    }
    /* Distance to the chain when below the cell size, else infinity. */
    double dist(dpt q) const
    {
        auto it = cells.find(key((long long)floor(q.x / cell), (long long)floor(q.y / cell)));
        double best = INFINITY;
        if (it == cells.end())
            return best;
        size_t n = chain.size();
        for (int k : it->second) {
            dpt a = chain[(size_t)k], b = chain[((size_t)k + 1) % n];
            double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0.0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            best = fmin(best, hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
        }
        return best <= cell ? best : INFINITY;
    }
};

/* The Hausdorff distance of two boundaries when it is at most `bound`,
 * else infinity; boundaries sampled every `step` units. */
double hausdorff_upto(const mat_cont_struc *p, const mat_cont_struc *q, double step, double bound)
{
    std::vector<dpt> cp = fine_chain(p), cq = fine_chain(q);
    ChainGrid gp(cp, bound), gq(cq, bound);
    double h = 0;
    for (dpt s : sample(cp, step))
        h = fmax(h, gq.dist(s));
    for (dpt s : sample(cq, step))
        h = fmax(h, gp.dist(s));
    return h;
}

/* ---- random chord drawings ---- */

struct Drawing {
    std::vector<point> pts;
    const char *kind;
};

Drawing random_drawing(std::mt19937 &rng, int tol)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double noise = tol * 0.2;
    auto jit = [&](double v) { return (int)lround(v + (unit(rng) * 2 - 1) * noise); };
    Drawing d;
    int kind = (int)(rng() % 3);
    if (kind == 0) {
        /* a noisy circle with a straight cut, so that it is no near-circle */
        d.kind = "cut circle";
        double r = 200000 + unit(rng) * 2000000;
        int n = 60 + (int)(rng() % 400);
        double cut = 0.5 + unit(rng) * 1.5;
        for (int i = 0; i <= n; i++) {
            double a = cut / 2 + (2 * M_PI - cut) * i / n;
            double rr = r + (unit(rng) * 2 - 1) * noise;
            d.pts.push_back({jit(rr * cos(a)), jit(rr * sin(a))});
        }
    } else if (kind == 1) {
        /* a noisy arc closed by a chord or through its centre */
        d.kind = "arc";
        double r = 100000 + unit(rng) * 3000000;
        double sweep = 0.4 + unit(rng) * 4.0;
        int n = 20 + (int)(rng() % 300);
        for (int i = 0; i <= n; i++) {
            double a = sweep * i / n;
            d.pts.push_back({jit(r * cos(a)), jit(r * sin(a))});
        }
        if (rng() & 1)
            d.pts.push_back({0, 0});
    } else {
        d.kind = "rounded rectangle";
        int w = 300000 + (int)(rng() % 3000000), h = 300000 + (int)(rng() % 3000000);
        int rc = 20000 + (int)(rng() % (std::min(w, h) / 2 - 20000));
        int k = 6 + (int)(rng() % 60);
        for (point q : Fit::rounded_rect_pts(w, h, rc, k, 0))
            d.pts.push_back({jit(q.x), jit(q.y)});
    }
    /* drop repeated vertices the jitter may have made */
    std::vector<point> clean;
    for (point q : d.pts)
        if (clean.empty() || q.x != clean.back().x || q.y != clean.back().y)
            clean.push_back(q);
    if (rng() & 1)
        std::reverse(clean.begin(), clean.end());
    d.pts = clean;
    return d;
}

/* Noisy circles cut open, noisy arcs and rounded rectangles drawn as chords,
 * tol 600 .. 5000, both orientations, both parameter sets of the callers.
 * Over many more seeds than run here, about one drawing in 6,000 overshoots
 * the tolerance by a few percent: the joint repair cuts a sharp tip at the
 * crossing of a tiny arc with its neighbour, or an arc of a radius close to
 * tol bulges past the band that only bounds the polygon's edges. */
TEST_F(Fit, RandomChordDrawingsStayWithinTheTolerance)
{
    std::mt19937 rng(31);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 24;
#else
    const int cases = 150;
#endif
    int with_arcs = 0;
    double worst_ratio = 0;
    for (int t = 0; t < cases; t++) {
        int tol = 600 + (int)(rng() % 4401);
        Drawing d = random_drawing(rng, tol);
        mat_cont_struc *p = build_pts(d.pts);
        ASSERT_NE(p, nullptr);
        mat_cont_struc *orig = dup_poly(p);
        int spread = (rng() & 1) ? 40 : tol;
        char skip = (char)(rng() & 1);
        int st = mat__poly_simplify_and_smoothen(&p, tol, spread, 2147483647, skip);
        ASSERT_EQ(st, 0) << "case " << t << " " << d.kind;
        expect_valid(p);
        EXPECT_EQ(MAT_POLY_GET_ISLAND(p), MAT_POLY_GET_ISLAND(orig)) << "case " << t;
        double h = hausdorff_upto(orig, p, tol / 4.0, 2.0 * tol);
        worst_ratio = fmax(worst_ratio, h / tol);
        EXPECT_LE(h, tol + 1.0) << "case " << t << " " << d.kind << " tol " << tol << " edges "
                                << orig->e.poly.nedge << " -> " << p->e.poly.nedge;
        with_arcs += count_type(p, MAT_CONT_TYPE_CURVE) > 0;
        mat__poly_free(orig);
        mat__poly_free(p);
    }
    EXPECT_GT(with_arcs, cases / 2);
    RecordProperty("worst_hausdorff_over_tol", std::to_string(worst_ratio));
}


/* The band tests are the distance dispatcher's answers to their questions
 * (an arc edge inside the circle, an edge inside the stroked arc or line,
 * round caps, width 2 tol), asked here directly: the same answers in every
 * case.  Where those answers differ from the edge sampled densely (how far
 * out it truly reaches; every fifth case), the edge reaches within 2 units
 * of the band's border, where the dispatcher's whole units decide. */
shape edge_shape(const mat_cont_struc *e)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG ? MAT_SHAPE_SEG : MAT_SHAPE_CURVE;
    if (s.type == MAT_SHAPE_SEG)
        s.s.seg = e->e.seg;
    else
        s.s.curve = e->e.curve;
    return s;
}

bool dispatcher_inside(const shape &outer, const shape &edge)
{
    mat_dist d;
    EXPECT_EQ(mat__dist(&outer, &edge, &d, DIST_MODE_FULL), 0);
    return d.inclusion == MAT_DIST_INC_2_IN_1;
}

/* Points along a segment or arc record. */
std::vector<dpt> edge_samples(const mat_cont_struc *e, int count)
{
    std::vector<dpt> out;
    const mat_seg &sg = e->e.seg;
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
        for (int k = 0; k <= count; k++)
            out.push_back({sg.ps.x + (sg.pe.x - (double)sg.ps.x) * k / count,
                           sg.ps.y + (sg.pe.y - (double)sg.ps.y) * k / count});
        return out;
    }
    const mat_curve &c = e->e.curve;
    double r = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    double sw = arc_sweep(c);
    for (int k = 0; k <= count; k++) {
        double a = a0 + sw * k / count;
        out.push_back({c.pc.x + r * cos(a), c.pc.y + r * sin(a)});
    }
    return out;
}

/* Distance of a point from the arc (c, r) between angles a0 and a0 + sw. */
double arc_skeleton_dist(dpt q, dpt c, double r, double a0, double sw, dpt ps, dpt pe)
{
    double phi = atan2(q.y - c.y, q.x - c.x);
    double d = sw >= 0 ? phi - a0 : a0 - phi;
    d = fmod(d, 2 * M_PI);
    if (d < 0)
        d += 2 * M_PI;
    if (d <= fabs(sw))
        return fabs(hypot(q.x - c.x, q.y - c.y) - r);
    return fmin(hypot(q.x - ps.x, q.y - ps.y), hypot(q.x - pe.x, q.y - pe.y));
}

double seg_skeleton_dist(dpt q, dpt a, dpt b)
{
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return hypot(a.x + t * dx - q.x, a.y + t * dy - q.y);
}

TEST(FitBands, TheBandsAnswerAsTheDistanceDispatcher)
{
    log_recorder::install();
    std::mt19937 rng(2124);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 10000;
#else
    const int cases = 100000;
#endif
    int off_truth = 0, accepted = 0, segments_checked = 0;
    for (int t = 0; t < cases; t++) {
        const int tol = 500 + (int)(rng() % 3000);
        const int R = 20000 + (int)(rng() % 200000);
        const point c = {(int)(rng() % 1000), (int)(rng() % 1000)};
        const double a0 = (rng() % 6283) / 1000.0, sw = 0.2 + (rng() % 2500) / 1000.0;
        const int cw = rng() & 1;
        const double a1 = a0 + (cw ? -sw : sw);
        mat_curve band;
        memset(&band, 0, sizeof band);
        band.ps = {(int)lround(c.x + R * cos(a0)), (int)lround(c.y + R * sin(a0))};
        band.pe = {(int)lround(c.x + R * cos(a1)), (int)lround(c.y + R * sin(a1))};
        band.pc = c;
        MAT_CURVE_SET_CW(band.flags, cw);
        const double r = hypot((double)band.ps.x - c.x, (double)band.ps.y - c.y);
        /* edge ends inside the band or within 2 units of its border */
        auto end_near = [&](double a) {
            double dr = rng() % 3 == 0 ? (rng() % 2 ? 1 : -1) * (tol + ((int)(rng() % 5) - 2))
                                       : (double)(rng() % (2 * tol)) - tol;
            return point{(int)lround(c.x + (r + dr) * cos(a)), (int)lround(c.y + (r + dr) * sin(a))};
        };
        const double ea = a0 + (cw ? -1 : 1) * sw * ((rng() % 1200) / 1000.0 - 0.1);
        const double eb = ea + (cw ? -1 : 1) * ((rng() % 300) / 1000.0) * sw;
        std::vector<PEdge> ev(3);
        ev[0].p = end_near(ea);
        ev[1].p = end_near(eb);
        ev[2].p = {c.x + 3, c.y - 7};
        const bool edge_arc = rng() & 1;
        if (edge_arc) {
            ev[0].arc = true;
            ev[0].cw = rng() & 1;
            ev[0].c = {(ev[0].p.x + ev[1].p.x) / 2 + (int)(rng() % 20000) - 10000,
                       (ev[0].p.y + ev[1].p.y) / 2 + (int)(rng() % 20000) - 10000};
        }
        mat_cont_struc *poly = build_poly(ev);
        if (!poly)
            continue;
        const mat_cont_struc *e = MAT_POLY_EDGE(poly, 0);
        const shape es = edge_shape(e);
        /* the farthest reach of the edge from the chord, the arc and the
         * centre: sampled coarsely, and again densely when a reach lies
         * within the samples' spacing (each distance moves by at most the
         * spacing between samples) of its border */
        double arc_far = 0, chord_far = 0, centre_far = 0;
        bool measured = false;
        auto measure = [&]() {
            if (measured)
                return;
            measured = true;
            const dpt dc = {(double)c.x, (double)c.y}, dps = {(double)band.ps.x, (double)band.ps.y},
                      dpe = {(double)band.pe.x, (double)band.pe.y};
            const double a_start = atan2(dps.y - dc.y, dps.x - dc.x), outer = (double)(int)r + tol;
            for (int samples : {128, 2048}) {
                arc_far = chord_far = centre_far = 0;
                std::vector<dpt> q = edge_samples(e, samples);
                double spacing = 0;
                for (size_t k = 0; k < q.size(); k++) {
                    arc_far = fmax(arc_far, arc_skeleton_dist(q[k], dc, r, a_start, arc_sweep(band), dps, dpe));
                    chord_far = fmax(chord_far, seg_skeleton_dist(q[k], dps, dpe));
                    centre_far = fmax(centre_far, hypot(q[k].x - dc.x, q[k].y - dc.y));
                    if (k > 0)
                        spacing = fmax(spacing, hypot(q[k].x - q[k - 1].x, q[k].y - q[k - 1].y));
                }
                const double slack = spacing + 2.0;
                if (fabs(arc_far - tol) > slack && fabs(chord_far - tol) > slack && fabs(centre_far - outer) > slack)
                    break;
            }
        };
        /* line band along the chord */
        int count = 0, stop = 0;
        ASSERT_EQ(mat_poly_line_band(tol, 0, poly, 1, &band.ps, &band.pe, &count, &stop), 0);
        shape line;
        memset(&line, 0, sizeof line);
        line.type = MAT_SHAPE_LINE;
        line.s.line.seg = {band.ps, band.pe};
        line.s.line.w = MAT_W_MAKE(tol, MAT_CAP_ROUND);
        const bool line_in = dispatcher_inside(line, es);
        EXPECT_EQ(count == 1, line_in) << "line band, case " << t;
        /* every fifth case is also measured against the sampled edge */
        const bool sample = t % 5 == 0;
        if (!sample) {
            /* the dispatcher's answers only */
        } else if (!edge_arc) {
            /* a segment lies in the convex stroke exactly when its ends do */
            const dpt dps = {(double)band.ps.x, (double)band.ps.y}, dpe = {(double)band.pe.x, (double)band.pe.y};
            double far_end = 0;
            for (point z : {e->e.seg.ps, e->e.seg.pe})
                far_end = fmax(far_end, seg_skeleton_dist({(double)z.x, (double)z.y}, dps, dpe));
            segments_checked++;
            if ((far_end < tol) != line_in) {
                off_truth++;
                EXPECT_LT(fabs(far_end - tol), 2.0) << "line band, case " << t;
            }
        } else {
            measure();
            if ((chord_far < tol) != line_in) {
                off_truth++;
                EXPECT_LT(fabs(chord_far - tol), 2.0) << "line band, case " << t;
            }
        }
        /* arc band: its three conditions asked of the dispatcher */
        ASSERT_EQ(mat_poly_arc_band((int)r, tol, poly, 0, 1, &band, &count, &stop), 0);
        point foot;
        int d = 0;
        if (edge_arc)
            ASSERT_EQ(mat__dist_pt2curve(&c, &e->e.curve, &foot, &d), 0);
        else
            ASSERT_EQ(mat__dist_pt2seg(&c, &e->e.seg, &foot, &d), 0);
        bool ok = (long long)d > (long long)(int)r - tol;
        if (ok && edge_arc) {
            shape circ;
            memset(&circ, 0, sizeof circ);
            circ.type = MAT_SHAPE_CIRCLE;
            circ.s.circle = {c, (int)r + tol};
            ok = dispatcher_inside(circ, es);
        } else if (ok) {
            /* both ends strictly inside the outer circle */
            long long rr = (long long)(int)r + tol;
            for (point z : {e->e.seg.ps, e->e.seg.pe}) {
                long long dx = (long long)z.x - c.x, dy = (long long)z.y - c.y;
                ok = ok && dx * dx + dy * dy < rr * rr;
            }
        }
        if (ok) {
            shape stroke;
            memset(&stroke, 0, sizeof stroke);
            stroke.type = MAT_SHAPE_ARC;
            stroke.s.arc.ps = band.ps;
            stroke.s.arc.pe = band.pe;
            stroke.s.arc.pc = band.pc;
            stroke.s.arc.flags = band.flags;
            stroke.s.arc.w = MAT_W_MAKE(tol, MAT_CAP_ROUND);
            ok = dispatcher_inside(stroke, es);
        }
        accepted += ok;
        EXPECT_EQ(count == 1, ok) << "arc band, case " << t;
        /* the same three conditions on the sampled edge */
        point foot2;
        int d2 = 0;
        if (edge_arc)
            ASSERT_EQ(mat__dist_pt2curve(&c, &e->e.curve, &foot2, &d2), 0);
        else
            ASSERT_EQ(mat__dist_pt2seg(&c, &e->e.seg, &foot2, &d2), 0);
        if (sample && (long long)d2 > (long long)(int)r - tol) {
            measure();
            const double outer = (double)(int)r + tol;
            bool truth = arc_far < tol && (edge_arc ? centre_far < outer : true);
            if (!edge_arc)
                for (point z : {e->e.seg.ps, e->e.seg.pe})
                    truth = truth && hypot((double)z.x - c.x, (double)z.y - c.y) < outer;
            if (truth != ok) {
                off_truth++;
                const bool circle_near = fabs(centre_far - outer) < 2.0;
                EXPECT_TRUE(fabs(arc_far - tol) < 2.0 || circle_near) << "arc band, case " << t;
            }
        }
        mat__poly_free(poly);
    }
    EXPECT_GT(accepted, cases / 10);
    EXPECT_GT(segments_checked, cases / 15);
    RecordProperty("dispatcher_off_the_samples_at_the_border", off_truth);
}

/* The merge pass decides a run of segments from the convex hull of their
 * ends, measured in doubles, wherever the ends lie more than the margin
 * inside or one lies more than the margin outside the stroke; the
 * dispatcher must agree there.  Segments with ends from the margin + 8
 * units inside to as far outside a stroke of a chord (caps included), near
 * the origin and far out, some chords axis-parallel, some of zero length,
 * some long and a few units off an axis (where the margin grows). */
TEST(FitBands, TheDispatcherDecidesSegmentsAwayFromTheBorderAsTheirEnds)
{
    log_recorder::install();
    std::mt19937 rng(512);
#if defined(__SANITIZE_ADDRESS__)
    const int cases = 10000;
#else
    const int cases = 100000;
#endif
    int inside = 0, outside = 0, between = 0;
    auto coord = [&](double base) { return base + (double)(rng() % 2000001) - 1000000.0; };
    for (int t = 0; t < cases; t++) {
        const int tol = 500 + (int)(rng() % 5000);
        const double far_out = rng() % 3 == 0 ? (rng() & 1 ? 1.9e9 : -1.9e9) : 0.0;
        point a = {(int)coord(far_out), (int)coord(far_out / 2)};
        point b;
        switch (rng() % 7) {
        case 0: b = a; break;
        case 1: b = {a.x, (int)coord(far_out / 2)}; break;
        case 2: b = {(int)coord(far_out), a.y}; break;
        case 3: {
            /* long and a few units off the axis: the slope form's case */
            const int run = (int)(rng() % 50000000), rise = (rng() & 1 ? 1 : -1) * (1 + (int)(rng() % 3));
            if (rng() & 1)
                b = {a.x + (a.x > 0 ? -run : run), a.y + rise};
            else
                b = {a.x + rise, a.y + (a.y > 0 ? -run : run)};
            break;
        }
        default: b = {(int)coord(far_out), (int)coord(far_out / 2)}; break;
        }
        const dpt da = {(double)a.x, (double)a.y}, db = {(double)b.x, (double)b.y};
        /* an end at tol + delta from the chord: a point along it (or past
         * its ends, under a cap) pushed out sideways or radially */
        auto end_at = [&](double delta) {
            double s = (rng() % 1400) / 1000.0 - 0.2;
            double px = da.x + s * (db.x - da.x), py = da.y + s * (db.y - da.y);
            double ang = (rng() % 6283) / 1000.0;
            point q = {(int)lround(px + (tol + delta) * cos(ang)), (int)lround(py + (tol + delta) * sin(ang))};
            return q;
        };
        /* the margin for this chord, then for its ends as drawn */
        auto magnitude = [](std::initializer_list<point> ps) {
            double m = 0;
            for (point q : ps)
                m = fmax(m, fmax(fabs((double)q.x), fabs((double)q.y)));
            return m;
        };
        const double reach = mat_poly_band_margin(&a, &b, magnitude({a, b}) + tol + 2e7) + 8.0;
        point ends[2];
        for (point &q : ends)
            q = end_at(((rng() % 1601) / 800.0 - 1.0) * reach);
        const double margin = mat_poly_band_margin(&a, &b, magnitude({a, b, ends[0], ends[1]}));
        double far_end = 0;
        for (point q : ends)
            far_end = fmax(far_end, seg_skeleton_dist({(double)q.x, (double)q.y}, da, db));
        shape line;
        memset(&line, 0, sizeof line);
        line.type = MAT_SHAPE_LINE;
        line.s.line.seg = {a, b};
        line.s.line.w = MAT_W_MAKE(tol, MAT_CAP_ROUND);
        shape seg;
        memset(&seg, 0, sizeof seg);
        seg.type = MAT_SHAPE_SEG;
        seg.s.seg = {ends[0], ends[1]};
        if (far_end < tol - margin) {
            inside++;
            EXPECT_TRUE(dispatcher_inside(line, seg)) << "case " << t << " reach " << far_end - tol;
        } else if (far_end >= tol + margin) {
            outside++;
            EXPECT_FALSE(dispatcher_inside(line, seg)) << "case " << t << " reach " << far_end - tol;
        } else {
            between++;
        }
    }
    EXPECT_GT(inside, cases / 20);
    EXPECT_GT(outside, cases / 4);
    EXPECT_EQ(log_recorder::records().size(), 0u);
}

} // namespace
