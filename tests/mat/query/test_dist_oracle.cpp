/* Distances between simple shapes against GEOS on random pairs: distance,
 * nearest points, inclusion and touch in every mode, and the touch tests
 * against the full measures. */
#include <gtest/gtest.h>

#include <vector>

#include "mat/mat_test_log.h"
#include "mat/query/dist_oracle_util.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"

namespace {

// The quotas in run() and in the touch test are taken from this count by integer division: a tenth
// of 10000 is 1000, a tenth of 150 is 15.
const int k_pairs = test_count(10000, 150);

// Every test wraps measuring routines in lambdas of one signature, so that a single loop can
// compare them all with GEOS. The flags set on a Routine must match what its lambda really fills
// in: switch off has_inclusion, has_intersect or p1_out when the routine has no such output. The
// fixture is rebuilt for each test, so the seed gives the same pairs whichever tests ran before.
class DistOracle : public ::testing::Test {
  protected:
    void SetUp() override { log_clear(); }
    // Draws the pairs, reports each one check_pair rejects with its reason, and finally checks
    // that the draw was varied enough to mean something. Meeting pairs have no quota here, because
    // point routines share this loop and a point rarely hits an outline.
    void run(const Routine &r)
    {
        Tally tally;
        int faults = 0;
        for (int n = 0; n < k_pairs; n++) {
            shape a = r.make_a(), b = r.make_b();
            std::string why;
            if (!check_pair(geos, r, a, b, tally, why)) {
                ADD_FAILURE() << r.name << " pair " << n << ": " << why;
                // Gives up at the sixth failure, so a broken routine does not flood the output.
                // The tally is then incomplete and the quotas below may fail in its wake.
                if (++faults > 5)
                    break;
            }
        }
        /* the draw reaches every verdict, and few pairs are left out */
        EXPECT_GT(tally.apart, k_pairs / 20) << r.name;
        EXPECT_LT(tally.fragile, k_pairs / 10) << r.name;
        // These counts go into the test report without a limit of their own; they show how the
        // draw was spread when a generator is changed.
        RecordProperty(std::string(r.name) + "_meet", tally.meet);
        RecordProperty(std::string(r.name) + "_inside", tally.inside);
        RecordProperty(std::string(r.name) + "_fragile", tally.fragile);
        // Catches routines that give the right answer but trip a logged check on the way.
        EXPECT_TRUE(log_recorder::checks().empty()) << r.name;
    }
    Geos geos;
    // Has to precede gen, which is constructed from it; members are initialised in the order they
    // are declared.
    Rng rng{1608};
    ShapeGen gen{rng, 2000, true, 1.0};
};

shape of_point(point p)
{
    // The rest of the shape stays unset, so only the point member may be read from it.
    shape s;
    s.type = MAT_SHAPE_POINT;
    s.s.point = p;
    return s;
}

/* ---- a point against a shape ---- */

TEST_F(DistOracle, PointToSegment)
{
    Routine r{"pt2seg", [&] { return of_point(gen.pt()); }, [&] { return gen.make(MAT_SHAPE_SEG); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  // The routine reports only the nearest point on the segment. The other end of
                  // the distance is the query point itself, which is why p1_out is switched off
                  // below.
                  x.p1 = a.s.point;
                  x.status = mat_dist_pt2seg(&a.s.point, &b.s.seg, &x.p2, &x.dist);
                  return x;
              }};
    // The chained assignment clears four flags at once: the routine takes no mode and returns
    // neither intersect, inclusion nor a first point.
    r.modes = r.has_intersect = r.has_inclusion = r.p1_out = false;
    run(r);
}

TEST_F(DistOracle, PointToCircleRectangleSquare)
{
    Routine c{"pt2circle", [&] { return of_point(gen.pt()); }, [&] { return gen.make(MAT_SHAPE_CIRCLE); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  // The shape goes before the point in this call, the reverse of the a, b order;
                  // the rectangle and square calls below do the same.
                  x.status = mat_dist_pt2circle(&b.s.circle, &a.s.point, &x.p2, &x.dist, &x.inclusion);
                  return x;
              }};
    // has_inclusion is left alone, unlike for the segment, because a circle has an interior and
    // the routine reports whether the point lies in it.
    c.modes = c.has_intersect = c.p1_out = false;
    run(c);
    Routine r{"pt2rect", [&] { return of_point(gen.pt()); }, [&] { return gen.make(MAT_SHAPE_RECT); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  x.status = mat_dist_pt2rect(&b.s.rect, &a.s.point, &x.p2, &x.dist, &x.inclusion);
                  return x;
              }};
    r.modes = r.has_intersect = r.p1_out = false;
    run(r);
    Routine s{"pt2square", [&] { return of_point(gen.pt()); }, [&] { return gen.make(MAT_SHAPE_SQUARE); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  x.status = mat_dist_pt2square(&b.s.square, &a.s.point, &x.p2, &x.dist, &x.inclusion);
                  return x;
              }};
    s.modes = s.has_intersect = s.p1_out = false;
    run(s);
}

TEST_F(DistOracle, PointToArcs)
{
    Routine c{"pt2curve", [&] { return of_point(gen.pt()); }, [&] { return gen.make(MAT_SHAPE_CURVE); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  // A curve is measured as a bare line without an inclusion output, while the arc
                  // routine below returns one. The two also take their arguments in opposite
                  // order.
                  x.status = mat_dist_pt2curve(&a.s.point, &b.s.curve, &x.p2, &x.dist);
                  return x;
              }};
    c.modes = c.has_intersect = c.has_inclusion = c.p1_out = false;
    c.arcs = true;
    run(c);
    Routine s{"pt2arc", [&] { return of_point(gen.pt()); }, [&] { return gen.make(MAT_SHAPE_ARC); },
              [](const shape &a, const shape &b, int) {
                  Answer x;
                  x.status = mat_dist_pt2arc(&b.s.arc, &a.s.point, &x.p2, &x.dist, &x.inclusion);
                  return x;
              }};
    // Inclusion stays switched on here, in contrast to the curve above.
    s.modes = s.has_intersect = s.p1_out = false;
    s.arcs = true;
    run(s);
}

/* The round-capped line piece of the line's axis kind. */
TEST_F(DistOracle, PointToRoundCappedLines)
{
    // Makes strokes that suit the three axis routines below: a round cap and an axis of nonzero
    // length.
    auto round_line = [&] {
        shape l = gen.make(MAT_SHAPE_LINE);
        // Rebuilds the packed width with a round cap whatever cap was drawn. Adding 1 turns a
        // drawn radius of 0 into 1.
        l.s.line.w = MAT_W_MAKE(MAT_W_GET_R(l.s.line.w) + 1, MAT_CAP_ROUND);
        // A point axis is stretched by 50 in y, so it becomes a proper vertical one: (7,3)-(7,3)
        // turns into (7,3)-(7,53) and goes to the vertical routine.
        if (l.s.line.seg.ps.x == l.s.line.seg.pe.x && l.s.line.seg.ps.y == l.s.line.seg.pe.y)
            l.s.line.seg.pe.y += 50;
        return l;
    };
    Routine r{"pt2line", [&] { return of_point(gen.pt()); }, round_line,
              [](const shape &a, const shape &b, int mode) {
                  Answer x;
                  mat_dist res = {};
                  // The start point is filled with the query point and the end with (-1,-1), so an
                  // end that the routine never writes stands out from a zeroed one.
                  res.ps = a.s.point;
                  res.pe = point{-1, -1};
                  const mat_seg &s = b.s.line.seg;
                  // Equal x selects the vertical routine, equal y the horizontal one, anything
                  // else the slanted one. Each routine thus sees only axes of its own kind, and
                  // the order of the tests does not matter once point axes are ruled out.
                  x.status = s.ps.x == s.pe.x   ? mat_dist_pt2vline(&b.s.line, &a.s.point, mode, &res)
                             : s.ps.y == s.pe.y ? mat_dist_pt2hline(&b.s.line, &a.s.point, mode, &res)
                                                : mat_dist_pt2dline(&b.s.line, &a.s.point, mode, &res);
                  x.p2 = res.pe;
                  x.dist = res.dist;
                  x.inclusion = res.inclusion;
                  x.intersect = res.intersect;
                  return x;
              }};
    r.has_intersect = r.p1_out = false;
    r.int_only = 2;
    run(r);
}

/* ---- segments ---- */

TEST_F(DistOracle, SegmentPairs)
{
    // One factory serves both sides of a pair; it is called once per side, so the two segments are
    // separate draws.
    auto seg = [&] { return gen.make(MAT_SHAPE_SEG); };
    Routine ss{"seg2seg", seg, seg, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_seg2seg(&a.s.seg, &b.s.seg, mode, &x.p1, &x.p2, &x.dist, &x.intersect);
                   return x;
               }};
    // Two segments enclose nothing, and the routine has no inclusion output.
    ss.has_inclusion = false;
    ss.int_only = 1;
    run(ss);
    Routine sc{"seg2circle", seg, [&] { return gen.make(MAT_SHAPE_CIRCLE); },
               [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_seg2circle(&a.s.seg, &b.s.circle, mode, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                  &x.inclusion);
                   return x;
               }};
    run(sc);
    Routine sr{"seg2rect", seg, [&] { return gen.make(MAT_SHAPE_RECT); },
               [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_seg2rect(&a.s.seg, &b.s.rect, mode, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                &x.inclusion);
                   return x;
               }};
    sr.int_only = 2;
    run(sr);
    /* squares are always measured in full */
    Routine sq{"seg2square", seg, [&] { return gen.make(MAT_SHAPE_SQUARE); },
               [](const shape &a, const shape &b, int) {
                   Answer x;
                   // The mode is fixed here and the lambda ignores the one it is offered, which is
                   // why modes is cleared below. Leaving modes on would only repeat the same
                   // measurement.
                   x.status = mat_dist_seg2square(&a.s.seg, &b.s.square, DIST_MODE_NON_INT, &x.p1, &x.p2, &x.dist,
                                                  &x.intersect, &x.inclusion);
                   return x;
               }};
    sq.modes = false;
    run(sq);
}

TEST_F(DistOracle, SegmentsAndArcs)
{
    auto seg = [&] { return gen.make(MAT_SHAPE_SEG); };
    Routine sc{"seg2curve", seg, [&] { return gen.make(MAT_SHAPE_CURVE); },
               [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_seg2curve(&a.s.seg, &b.s.curve, mode, &x.p1, &x.p2, &x.dist, &x.intersect);
                   return x;
               }};
    // The curve routine takes a mode but gives no inclusion; the arc routine below is the other
    // way round. The flags of the two differ accordingly.
    sc.has_inclusion = false;
    sc.arcs = true;
    sc.int_only = 1;
    run(sc);
    Routine sa{"seg2arc", seg, [&] { return gen.make(MAT_SHAPE_ARC); }, [](const shape &a, const shape &b, int) {
                   Answer x;
                   x.status =
                       mat_dist_seg2arc(&a.s.seg, &b.s.arc, &x.p1, &x.p2, &x.dist, &x.intersect, &x.inclusion);
                   return x;
               }};
    // The arc routine has no mode parameter to vary.
    sa.modes = false;
    sa.arcs = true;
    run(sa);
}

/* ---- circles, arcs, rectangles ---- */

TEST_F(DistOracle, CirclesAndArcs)
{
    // The factories are shared by the routines below. A circle against a circle still gets two
    // separate draws.
    auto circle = [&] { return gen.make(MAT_SHAPE_CIRCLE); };
    auto curve = [&] { return gen.make(MAT_SHAPE_CURVE); };
    Routine cc{"circle2circle", circle, circle, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_circle2circle(&a.s.circle, &b.s.circle, mode, &x.p1, &x.p2, &x.dist,
                                                     &x.intersect, &x.inclusion);
                   return x;
               }};
    run(cc);
    Routine ac{"curve2circle", curve, circle, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_curve2circle(&a.s.curve, &b.s.circle, mode, &x.p1, &x.p2, &x.dist,
                                                    &x.intersect, &x.inclusion);
                   return x;
               }};
    // has_inclusion stays on, since a curve can lie inside a circle and the routine reports it.
    // For two curves below it is cleared.
    ac.arcs = true;
    ac.int_only = 1;
    run(ac);
    Routine aa{"curve2curve", curve, curve, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status =
                       mat_dist_curve2curve(&a.s.curve, &b.s.curve, mode, &x.p1, &x.p2, &x.dist, &x.intersect);
                   return x;
               }};
    aa.has_inclusion = false;
    aa.arcs = true;
    aa.int_only = 1;
    run(aa);
}

TEST_F(DistOracle, RectanglesAndSquares)
{
    // Each routine below pairs these factories in the same order as its own arguments, so p1
    // belongs to the first shape and p2 to the second without any swapping.
    auto rect = [&] { return gen.make(MAT_SHAPE_RECT); };
    auto square = [&] { return gen.make(MAT_SHAPE_SQUARE); };
    auto circle = [&] { return gen.make(MAT_SHAPE_CIRCLE); };
    Routine rr{"rect2rect", rect, rect, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_rect2rect(&a.s.rect, &b.s.rect, mode, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                 &x.inclusion);
                   return x;
               }};
    run(rr);
    Routine qq{"square2square", square, square, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_square2square(&a.s.square, &b.s.square, mode, &x.p1, &x.p2, &x.dist,
                                                     &x.intersect, &x.inclusion);
                   return x;
               }};
    run(qq);
    Routine qr{"square2rect", square, rect, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_square2rect(&a.s.square, &b.s.rect, mode, &x.p1, &x.p2, &x.dist,
                                                   &x.intersect, &x.inclusion);
                   return x;
               }};
    run(qr);
    Routine rc{"rect2circle", rect, circle, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_rect2circle(&a.s.rect, &b.s.circle, mode, &x.p1, &x.p2, &x.dist,
                                                   &x.intersect, &x.inclusion);
                   return x;
               }};
    run(rc);
    Routine qc{"square2circle", square, circle, [](const shape &a, const shape &b, int mode) {
                   Answer x;
                   x.status = mat_dist_square2circle(&a.s.square, &b.s.circle, mode, &x.p1, &x.p2, &x.dist,
                                                     &x.intersect, &x.inclusion);
                   return x;
               }};
    run(qc);
    Routine ra{"rect2curve", rect, [&] { return gen.make(MAT_SHAPE_CURVE); },
               [](const shape &a, const shape &b, int) {
                   Answer x;
                   x.status = mat_dist_rect2curve(&a.s.rect, &b.s.curve, &x.p1, &x.p2, &x.dist, &x.intersect,
                                                  &x.inclusion);
                   return x;
               }};
    // This is the one routine in the test without a mode parameter; the others pass theirs
    // through.
    ra.modes = false;
    ra.arcs = true;
    run(ra);
}

/* The touch tests answer what the full measures and the oracle say:
 * touching or one inside the other. */
TEST_F(DistOracle, TouchTestsAgreeWithTheFullMeasures)
{
    // Rows hold kinds only, and the switch below finds the routines from them. Same-kind rows come
    // first, then the mixed ones with the circle as shape a.
    struct Pair {
        int ka, kb;
    } pairs[] = {{MAT_SHAPE_CIRCLE, MAT_SHAPE_CIRCLE}, {MAT_SHAPE_SQUARE, MAT_SHAPE_SQUARE},
                 {MAT_SHAPE_RECT, MAT_SHAPE_RECT},     {MAT_SHAPE_CIRCLE, MAT_SHAPE_RECT},
                 {MAT_SHAPE_CIRCLE, MAT_SHAPE_SQUARE}};
    for (const Pair &p : pairs) {
        int fragile_pairs = 0, touching = 0;
        for (int n = 0; n < k_pairs; n++) {
            shape a = gen.make(p.ka), b = gen.make(p.kb);
            // The start value -1 matches neither verdict, so an answer that was never written is
            // caught below.
            int touch = -1, st = 0;
            Answer full;
            // Combining the kinds gives one key per row: a kind combined with itself stays the
            // same, so two circles land on the plain circle case. This relies on the kinds being
            // distinct bits.
            switch (p.ka | p.kb) {
            case MAT_SHAPE_CIRCLE:
                st = mat_dist_circle2circle_touch(&a.s.circle, &b.s.circle, &touch);
                full.status = mat_dist_circle2circle(&a.s.circle, &b.s.circle, 0, &full.p1, &full.p2, &full.dist,
                                                     &full.intersect, &full.inclusion);
                break;
            case MAT_SHAPE_SQUARE:
                st = mat_dist_square2square_touch(&a.s.square, &b.s.square, &touch);
                full.status = mat_dist_square2square(&a.s.square, &b.s.square, 0, &full.p1, &full.p2, &full.dist,
                                                     &full.intersect, &full.inclusion);
                break;
            case MAT_SHAPE_RECT:
                st = mat_dist_rect2rect_touch(&a.s.rect, &b.s.rect, &touch);
                full.status = mat_dist_rect2rect(&a.s.rect, &b.s.rect, 0, &full.p1, &full.p2, &full.dist,
                                                 &full.intersect, &full.inclusion);
                break;
            case MAT_SHAPE_CIRCLE | MAT_SHAPE_RECT:
                st = mat_dist_circle2rect_touch(&a.s.circle, &b.s.rect, &touch);
                // The full measure wants the rectangle first, so its points come back in reverse
                // of a and b. Only status and distance are used afterwards.
                full.status = mat_dist_rect2circle(&b.s.rect, &a.s.circle, 0, &full.p1, &full.p2, &full.dist,
                                                   &full.intersect, &full.inclusion);
                break;
            // Circle against square, the one row left over. A new row without its own case would
            // end up here and have its shapes read as the wrong kinds.
            default:
                st = mat_dist_circle2square_touch(&a.s.circle, &b.s.square, &touch);
                full.status = mat_dist_square2circle(&b.s.square, &a.s.circle, 0, &full.p1, &full.p2, &full.dist,
                                                     &full.intersect, &full.inclusion);
                break;
            }
            // A failed ASSERT leaves the whole test, so the remaining rows do not run either.
            ASSERT_EQ(st, 0);
            ASSERT_EQ(full.status, 0);
            GeoShape ga(geos, a), gb(geos, b);
            const Truth t = oracle(ga, gb);
            // Either contact of the outlines or one shape inside the other counts as touching,
            // which corresponds to a full distance of 0 or less.
            const bool want = t.meet || t.inclusion != 0;
            // The touch answer must match both the oracle and the full measure. A pair judged
            // fragile is excused from both at once.
            if (touch != (want ? 1 : 0) || touch != (full.dist <= 0 ? 1 : 0)) {
                if (fragile(geos, a, b, t)) {
                    fragile_pairs++;
                    continue;
                }
                ADD_FAILURE() << "kinds " << p.ka << "/" << p.kb << " pair " << n << ": touch " << touch
                              << ", full dist " << full.dist << ", oracle gap " << t.gap << " inclusion "
                              << t.inclusion << " " << shape_text(a) << " " << shape_text(b);
                // One real mismatch ends this row, while the outer loop goes on with the next pair
                // of kinds.
                break;
            }
            // Reached only when touch has matched the wanted 0 or 1, so the sum is the number of
            // touching pairs.
            touching += touch;
        }
        EXPECT_LT(fragile_pairs, k_pairs / 10);
        // With the line below this keeps the draw balanced: at 150 pairs more than 15 and fewer
        // than 135 must touch, so neither verdict goes untried.
        EXPECT_GT(touching, k_pairs / 10);
        EXPECT_LT(touching, k_pairs * 9 / 10);
    }
}

/* ---- infinite lines, against long doubles ---- */

TEST_F(DistOracle, InfiniteLines)
{
    // Counts the pairs whose crossing point is really compared, since several conditions below
    // skip pairs silently.
    int crossings = 0;
    for (int n = 0; n < k_pairs; n++) {
        const mat_seg s = gen.make(MAT_SHAPE_SEG).s.seg, t = gen.make(MAT_SHAPE_SEG).s.seg;
        const point p = gen.pt();
        // A segment of zero length defines no line, and the projection below would divide by zero.
        // The second segment needs no such test, because its zero cross product fails the parallel
        // filter.
        if (s.ps.x == s.pe.x && s.ps.y == s.pe.y)
            continue;
        point foot;
        int dist = 0;
        // 9 is neither of the expected values 0 and 1, so a flag left unwritten is noticed.
        char virt = 9;
        ASSERT_EQ(mat_dist_pt2line_virt(&p, &s, &foot, &dist, &virt), 0);
        // The cast comes before the subtraction, so the difference is formed in long double and
        // cannot overflow an int.
        long double dx = (long double)s.pe.x - s.ps.x, dy = (long double)s.pe.y - s.ps.y;
        // Position of the foot along the line, 0 at ps and 1 at pe, deliberately not clamped
        // because the line is infinite. For (0,0)-(10,0) and p = (3,4) it is 30 / 100 = 0.3, so
        // the foot is (3,0) and the distance 4.
        long double u = (((long double)p.x - s.ps.x) * dx + ((long double)p.y - s.ps.y) * dy) / (dx * dx + dy * dy);
        long double fx = s.ps.x + u * dx, fy = s.ps.y + u * dy;
        /* the foot is truncated: up to 1.42 off, the distance to it plus 0.5 */
        EXPECT_LE(hypotl(foot.x - fx, foot.y - fy), 1.5L) << n;
        // Moving the foot by up to 1.42 changes the distance by no more than that; with the 0.5
        // for rounding this makes 1.92, just within the limit of 2.
        EXPECT_LE(fabsl(dist - hypotl(p.x - fx, p.y - fy)), 2.0L) << n;
        /* virt: the foot leaves both the x and the y range of the segment */
        auto margin = [](long double v, long double a, long double b) {
            // The segment may run either way along an axis, so its ends are sorted first.
            long double lo = a < b ? a : b, hi = a < b ? b : a;
            // Inside the range the result is minus the distance to the nearer end. Over 0 to 10, a
            // value of 3 gives -3, 12 gives 2 and -4 gives 4.
            return v < lo ? lo - v : (v > hi ? v - hi : (v - lo < hi - v ? lo - v : v - hi));
        }; /* negative inside by that much, positive outside */
        long double mx = margin(fx, s.ps.x, s.pe.x), my = margin(fy, s.ps.y, s.pe.y);
        // The flag is derived from integer results, so feet within 1.5 of a range end are not
        // judged. A horizontal segment has a y margin of 0: with a foot at (30,0) on (0,0)-(10,0)
        // neither branch applies, while a foot at (5,0) must give 0.
        if (mx > 1.5L && my > 1.5L) {
            EXPECT_EQ(virt, 1) << n;
        } else if (mx < -1.5L || my < -1.5L) {
            EXPECT_EQ(virt, 0) << n;
        }
        point p1, p2;
        char v1 = 9, v2 = 9;
        ASSERT_EQ(mat_dist_seg2seg_virt(&s, &t, &p1, &p2, &dist, &v1, &v2), 0);
        long double ex = (long double)t.pe.x - t.ps.x, ey = (long double)t.pe.y - t.ps.y;
        // Cross product of the two directions; it is 0 for parallel lines.
        long double den = dx * ey - dy * ex;
        // The cross product equals both lengths times the sine of the angle between them, so lines
        // meeting at a sine of 0.001 or less are skipped. Their crossing point would react too
        // strongly to small errors.
        if (fabsl(den) > 1e-3L * hypotl(dx, dy) * hypotl(ex, ey)) {
            // Solves for the crossing as a fraction along the first segment. For (0,0)-(10,0) and
            // (4,-5)-(4,5) the cross product is 100 and k = 40 / 100 = 0.4, which gives (4,0).
            long double k = (((long double)t.ps.x - s.ps.x) * ey - ((long double)t.ps.y - s.ps.y) * ex) / den;
            long double cx = s.ps.x + k * dx, cy = s.ps.y + k * dy;
            // Nearly parallel lines can cross very far away. The bound of 2e9 stays below
            // 2147483647, the largest 32-bit integer, so the result still fits integer
            // coordinates.
            if (fabsl(cx) < 2e9L && fabsl(cy) < 2e9L) {
                // Lines that cross have distance 0 even when the segments themselves are far
                // apart.
                EXPECT_EQ(dist, 0) << n;
                EXPECT_LE(hypotl(p1.x - cx, p1.y - cy), 1.0L) << n;
                crossings++;
            }
        }
    }
    // Guards against a test that passes by skipping: more than half of the pairs must have reached
    // the crossing comparison.
    EXPECT_GT(crossings, k_pairs / 2);
}

} // namespace
