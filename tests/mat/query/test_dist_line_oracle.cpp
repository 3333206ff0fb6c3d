/* Distances of strokes with round and square ends against GEOS buffers of
 * their axes on random pairs: distance, nearest points, inclusion and touch
 * in every mode, and the touch tests against the oracle and the full
 * measures. */
#include <gtest/gtest.h>

#include <vector>

#include "mat/mat_test_log.h"
#include "mat/query/dist_oracle_util.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_cont.h"
#include "mat/query/mat_dist_line.h"
#include "mat/query/mat_dist_simple.h"

namespace {

// The quotas below are integer fractions of this count, so they scale with it. At 10000 pairs,
// k_pairs / 20 is 500 and k_pairs / 50 is 200; at 150 they shrink to 7 and 3.
const int k_pairs = test_count(10000, 150);

// Each test describes a routine by a name, two shape factories and a lambda that packs its results
// into an Answer, then hands it to run(). GoogleTest builds a new fixture object for every test,
// so the random stream restarts from the same seed and a failing pair number can be reproduced by
// running that test alone. A second run() in one test continues the stream where the first
// stopped.
class LineOracle : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Records left by earlier tests would otherwise make the checks() test at the end of run()
        // fail here.
        log_clear();
        g_lines_by_buffer = true;
    }
    // The flag is a global that outlives the fixture, so it has to be reset for other fixtures in
    // the same process. GoogleTest calls TearDown even when an ASSERT ended the test body.
    void TearDown() override { g_lines_by_buffer = false; }

    // Draws k_pairs pairs, lets check_pair judge each one, then holds the tally against quotas so
    // that a one-sided draw cannot pass unnoticed. Pass false for boundaries_meet when contact of
    // the outlines is too rare to demand a quota.
    void run(const Routine &r, bool boundaries_meet = true)
    {
        Tally tally;
        int faults = 0;
        for (int n = 0; n < k_pairs; n++) {
            shape a = r.make_a(), b = r.make_b();
            std::string why;
            if (!check_pair(geos, r, a, b, tally, why)) {
                ADD_FAILURE() << r.name << " pair " << n << ": " << why;
                // The sixth failing pair stops the loop. The tally then covers only the pairs
                // drawn so far, so the quotas below may fail as well; read the pair failures
                // first.
                if (++faults > 5)
                    break;
            }
        }
        EXPECT_GT(tally.apart, k_pairs / 20) << r.name;
        if (boundaries_meet) {
            EXPECT_GT(tally.meet, k_pairs / 50) << r.name;
        }
        // Pairs counted as fragile may make up less than a tenth of the draw, which keeps that
        // exemption from hiding a broad error.
        EXPECT_LT(tally.fragile, k_pairs / 10) << r.name;
        RecordProperty(std::string(r.name) + "_inside", tally.inside);
        RecordProperty(std::string(r.name) + "_fragile", tally.fragile);
        // Nothing in run() clears the log, so a check recorded during the first of two runs can
        // also be reported under the second name.
        EXPECT_TRUE(log_recorder::checks().empty()) << r.name;
    }

    /* A stroke of either cap, now and then with a point axis. */
    shape stroke()
    {
        shape l = gen.make(MAT_SHAPE_LINE);
        // Putting the end on the start leaves an axis without a direction, the degenerate case for
        // code that derives a normal from it. The width and cap stay as drawn.
        if (rng.range(0, 15) == 0)
            l.s.line.seg.pe = l.s.line.seg.ps;
        return l;
    }

    Geos geos;
    // Must stay declared before gen: members are initialised in declaration order, and gen is
    // constructed from rng.
    Rng rng{1910};
    ShapeGen gen{rng, 2000, true, 1.0};
};

shape of_point(point p)
{
    // Only the tag and s.point are set, so a routine lambda must read no other member of this
    // shape.
    shape s;
    s.type = MAT_SHAPE_POINT;
    s.s.point = p;
    return s;
}

/* The pen polygon of a slanted square-capped stroke has integer corners
 * (an axis end moved by r and truncated, then the normal offset rounded),
 * up to about 2 units from the exact ones, and its sides turn with them:
 * 2.75 units of slack (3 with arcs) where round ends keep to 2. */
void stroke_slack(Routine &r, double extra = 0)
{
    // Both limits widen by the same extra. Stroke against arc passes 0.25 and gets 3.0 for
    // distance and 2.75 for points; stroke against stroke passes 1.25 and gets 4.0 and 3.75.
    r.dist_tol = 2.75 + extra;
    r.point_tol = 2.5 + extra;
}

TEST_F(LineOracle, PointToStroke)
{
    Routine r{"pt2line", [&] { return of_point(gen.pt()); }, [&] { return stroke(); },
              [](const shape &a, const shape &b, int mode) {
                  Answer x;
                  mat_dist res = {};
                  // A distance the routine failed to write would stay huge, whereas the zero from
                  // the initialiser would look like contact.
                  res.dist = INT_MAX;
                  x.status = mat_dist_pt2line(&a.s.point, &b.s.line, mode, &res);
                  x.p1 = res.ps;
                  x.p2 = res.pe;
                  x.dist = res.dist;
                  x.inclusion = res.inclusion;
                  return x;
              }};
    // The lambda hands back no intersect value, so there is none to compare.
    r.has_intersect = false;
    stroke_slack(r);
    // A random point seldom falls right on an outline, hence no quota for meeting pairs.
    run(r, false);
}

TEST_F(LineOracle, SegmentToStroke)
{
    Routine r{"seg2line", [&] { return gen.make(MAT_SHAPE_SEG); }, [&] { return stroke(); },
              [](const shape &a, const shape &b, int mode) {
                  Answer x;
                  x.status = mat_dist_seg2line(&a.s.seg, &b.s.line, mode, &x.p1, &x.p2, &x.dist, &x.intersect,
                                               &x.inclusion);
                  return x;
              }};
    stroke_slack(r);
    run(r);
}

TEST_F(LineOracle, StrokeToCircle)
{
    Routine r{"line2circle", [&] { return stroke(); }, [&] { return gen.make(MAT_SHAPE_CIRCLE); },
              [](const shape &a, const shape &b, int mode) {
                  Answer x;
                  x.status = mat_dist_line2circle(&a.s.line, &b.s.circle, mode, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                  &x.inclusion);
                  return x;
              }};
    stroke_slack(r);
    run(r);
}

TEST_F(LineOracle, StrokeToRectangleAndSquare)
{
    Routine r{"line2rect", [&] { return stroke(); }, [&] { return gen.make(MAT_SHAPE_RECT); },
              [](const shape &a, const shape &b, int mode) {
                  Answer x;
                  x.status = mat_dist_line2rect(&a.s.line, &b.s.rect, mode, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                &x.inclusion);
                  return x;
              }};
    stroke_slack(r);
    run(r);
    Routine q{"line2square", [&] { return stroke(); }, [&] { return gen.make(MAT_SHAPE_SQUARE); },
              [](const shape &a, const shape &b, int mode) {
                  Answer x;
                  // This routine takes the square first although the stroke is shape a. Only the
                  // inputs change places; p1 and p2 are passed in the same order as for the
                  // rectangle.
                  x.status = mat_dist_line2square(&b.s.square, &a.s.line, mode, &x.p1, &x.p2, &x.dist,
                                                  &x.intersect, &x.inclusion);
                  return x;
              }};
    stroke_slack(q);
    run(q);
}

TEST_F(LineOracle, StrokeToArcAndSquareToArc)
{
    Routine r{"line2curve", [&] { return stroke(); }, [&] { return gen.make(MAT_SHAPE_CURVE); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  x.status =
                      mat_dist_line2curve(&a.s.line, &b.s.curve, &x.p1, &x.p2, &x.dist, &x.intersect, &x.inclusion);
                  return x;
              }};
    // The routine has no mode parameter, and the lambda leaves its own unnamed.
    r.modes = false;
    r.arcs = true;
    stroke_slack(r, 0.25);
    run(r);
    Routine q{"square2curve", [&] { return gen.make(MAT_SHAPE_SQUARE); }, [&] { return gen.make(MAT_SHAPE_CURVE); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  x.status = mat_dist_square2curve(&a.s.square, &b.s.curve, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                   &x.inclusion);
                  return x;
              }};
    q.modes = false;
    q.arcs = true;
    // No stroke takes part here, so q keeps the default tolerances instead of calling
    // stroke_slack.
    run(q);
}

TEST_F(LineOracle, StrokeToStroke)
{
    Routine r{"line2line", [&] { return stroke(); }, [&] { return stroke(); },
              [](const shape &a, const shape &b, int mode) {
                  Answer x;
                  x.status = mat_dist_line2line(&a.s.line, &b.s.line, mode, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                &x.inclusion);
                  return x;
              }};
    /* two pen polygons: their corner errors add up */
    stroke_slack(r, 1.25);
    run(r);
}

/* The touch tests answer what the oracle says (touching or one inside the
 * other) and what the full measure says (dist <= 0). */
TEST_F(LineOracle, TouchTests)
{
    // The name selects the branch below and the kinds select the factories, so a row's kinds must
    // match the members its branch reads.
    struct Pair {
        const char *name;
        int ka, kb;
    } pairs[] = {{"seg2square_touch", MAT_SHAPE_SEG, MAT_SHAPE_SQUARE},
                 {"seg2line_touch", MAT_SHAPE_SEG, MAT_SHAPE_LINE},
                 {"rect2line_touch", MAT_SHAPE_RECT, MAT_SHAPE_LINE},
                 {"line2square_touch", MAT_SHAPE_LINE, MAT_SHAPE_SQUARE},
                 {"line2line_touch", MAT_SHAPE_LINE, MAT_SHAPE_LINE},
                 {"circle2line_touch", MAT_SHAPE_CIRCLE, MAT_SHAPE_LINE},
                 {"seg2circle_touch", MAT_SHAPE_SEG, MAT_SHAPE_CIRCLE}};
    for (const Pair &p : pairs) {
        int fragile_pairs = 0, touching = 0, disagree_full = 0;
        for (int n = 0; n < k_pairs; n++) {
            // Strokes come from stroke() rather than straight from gen, so that point axes reach
            // the touch tests too.
            shape a = p.ka == MAT_SHAPE_LINE ? stroke() : gen.make(p.ka);
            shape b = p.kb == MAT_SHAPE_LINE ? stroke() : gen.make(p.kb);
            // Starting at -1 exposes a touch test that returns 0 without writing its answer, since
            // the wanted value is 0 or 1.
            int touch = -1, st = 0;
            Answer full;
            const std::string name = p.name;
            if (name == "seg2square_touch") {
                st = mat_dist_seg2square_touch(&a.s.seg, &b.s.square, &touch);
                full.status = mat_dist_seg2square(&a.s.seg, &b.s.square, 0, &full.p1, &full.p2, &full.dist,
                                                  &full.intersect, &full.inclusion);
            } else if (name == "seg2line_touch") {
                st = mat_dist_seg2line_touch(&a.s.seg, &b.s.line, &touch);
                full.status = mat_dist_seg2line(&a.s.seg, &b.s.line, 0, &full.p1, &full.p2, &full.dist,
                                                &full.intersect, &full.inclusion);
            } else if (name == "rect2line_touch") {
                st = mat_dist_rect2line_touch(&a.s.rect, &b.s.line, &touch);
                // The full measure takes the stroke first, so its points come out in the other
                // order than a and b. That does no harm here, as only status and distance are
                // used.
                full.status = mat_dist_line2rect(&b.s.line, &a.s.rect, 0, &full.p1, &full.p2, &full.dist,
                                                 &full.intersect, &full.inclusion);
            } else if (name == "line2square_touch") {
                st = mat_dist_line2square_touch(&a.s.line, &b.s.square, &touch);
                full.status = mat_dist_line2square(&b.s.square, &a.s.line, 0, &full.p1, &full.p2, &full.dist,
                                                   &full.intersect, &full.inclusion);
            } else if (name == "line2line_touch") {
                st = mat_dist_line2line_touch(&a.s.line, &b.s.line, &touch);
                full.status = mat_dist_line2line(&a.s.line, &b.s.line, 0, &full.p1, &full.p2, &full.dist,
                                                 &full.intersect, &full.inclusion);
            } else if (name == "circle2line_touch") {
                st = mat_dist_circle2line_touch(&a.s.circle, &b.s.line, &touch);
                full.status = mat_dist_line2circle(&b.s.line, &a.s.circle, 0, &full.p1, &full.p2, &full.dist,
                                                   &full.intersect, &full.inclusion);
            } else {
                // This last branch also catches any name not listed above. A new row needs its own
                // branch, or its shapes would be read as a segment and a circle.
                st = mat_dist_seg2circle_touch(&a.s.seg, &b.s.circle, &touch);
                full.status = mat_dist_seg2circle(&a.s.seg, &b.s.circle, 0, &full.p1, &full.p2, &full.dist,
                                                  &full.intersect, &full.inclusion);
            }
            ASSERT_EQ(st, 0) << name << " " << n;
            ASSERT_EQ(full.status, 0) << name << " " << n << " " << shape_text(a) << " " << shape_text(b) << " "
                                      << (log_records().empty() ? "" : log_records().back().text);
            GeoShape ga(geos, a), gb(geos, b);
            const Truth t = oracle(ga, gb);
            // One shape wholly inside the other counts as touching even if the outlines stay
            // apart.
            const bool want = t.meet || t.inclusion != 0;
            if (touch != (want ? 1 : 0)) {
                if (fragile(geos, a, b, t)) {
                    fragile_pairs++;
                    // Skips the comparison with the full measure too, and leaves the pair out of
                    // the touching count.
                    continue;
                }
                ADD_FAILURE() << name << " pair " << n << ": touch " << touch << ", full dist " << full.dist
                              << ", oracle gap " << t.gap << " inclusion " << t.inclusion << " " << shape_text(a)
                              << " " << shape_text(b);
                // Ends this row only; the quotas below are still checked and the next row still
                // runs.
                break;
            }
            /* the full measure of two square-capped strokes goes through
             * their integer pen polygons: within 3 units of contact it may
             * see the graze the other way */
            if (touch != (full.dist <= 0 ? 1 : 0) && !(t.gap < 3.0 && full.dist <= 3))
                disagree_full++;
            // Here touch equals the oracle's verdict, so it is 0 or 1 and can be summed.
            touching += touch;
        }
        // A disagreement counts once the gap reaches 3 or the full distance exceeds 3. With touch
        // 0 and full distance 0, a gap of 2.4 is excused but a gap of 5 is counted.
        EXPECT_EQ(disagree_full, 0) << p.name;
        EXPECT_LT(fragile_pairs, k_pairs / 10) << p.name;
        // Both answers must occur often: at 150 pairs, between 16 and 134 have to touch.
        EXPECT_GT(touching, k_pairs / 10) << p.name;
        EXPECT_LT(touching, k_pairs * 9 / 10) << p.name;
    }
    EXPECT_TRUE(log_recorder::checks().empty());
}

} // namespace
