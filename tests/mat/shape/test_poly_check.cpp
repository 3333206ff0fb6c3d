/*
 * The legality test of shape chains: the listed cases, and random closed
 * chains of segments and arcs against GEOS's simplicity test of the
 * densified ring.
 */
#include <geos_c.h>
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "mat/shape/mat_poly_check.h"
#include "mat/shape/poly_test_util.h"
#include "support/log_recorder.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
// Feeds shape chains to the legality check and compares its verdict with a known answer. The
// listed cases state the answer by hand, while the random ones take it from GEOS after each shape
// has been turned into a run of points. seg and arc build the shapes, legal runs the check, and
// densify_shape and line_of carry the same chain over to GEOS. Rounds in which the densified copy
// could mislead GEOS are skipped, so the closing counts make sure that enough of both verdicts
// were still compared.
const int kRounds = 150;
#else
const int kRounds = 1000;
#endif

shape seg(int x1, int y1, int x2, int y2)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SEG;
    s.s.seg = {{x1, y1}, {x2, y2}};
    return s;
}

// The memset comes first so that flags holds nothing but the direction set at the end, and the
// unused part of the union is zero.
shape arc(point ps, point pe, point pc, bool cw)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CURVE;
    s.s.curve.ps = ps;
    s.s.curve.pe = pe;
    s.s.curve.pc = pc;
    MAT_CURVE_SET_CW(s.s.curve.flags, cw);
    return s;
}

int legal(const std::vector<shape> &v, bool open, int tol = 1)
{
    // 9 is neither verdict, so an output the check leaves unwritten fails the caller's comparison
    // with 0 or 1. A failed status gives -1 for the same reason.
    unsigned char ok = 9;
    int st = mat__poly_check_shapes_tol(v.data(), (int)v.size(), open ? 1 : 0, &ok, tol);
    EXPECT_EQ(st, 0);
    return st == 0 ? ok : -1;
}

class PolyCheck : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
};

TEST_F(PolyCheck, ListedCases)
{
    /* closing within 1 unit in x and y; 2 units only when open */
    for (int miss : {0, 1, 2}) {
        std::vector<shape> sq = {seg(0, 0, 0, 1000), seg(0, 1000, 1000, 1000), seg(1000, 1000, 1000, 0),
                                 seg(1000, 0, miss, miss)};
        EXPECT_EQ(legal(sq, false), miss <= 1 ? 1 : 0) << miss;
        EXPECT_EQ(legal(sq, true), 1) << miss;
    }
    /* one full circle; an arc whose ends share only x */
    EXPECT_EQ(legal({arc({100, 0}, {100, 0}, {0, 0}, false)}, false), 1);
    // The ends agree in x but lie 200 apart in y, so the half circle does not close; as an open
    // chain it passes.
    EXPECT_EQ(legal({arc({0, 100}, {0, -100}, {0, 0}, false)}, false), 0);
    EXPECT_EQ(legal({arc({0, 100}, {0, -100}, {0, 0}, false)}, true), 1);
    /* no shapes */
    EXPECT_EQ(legal({}, false), 0);
    EXPECT_EQ(legal({}, true), 1);
    /* back and forth */
    EXPECT_EQ(legal({seg(0, 0, 100, 0), seg(100, 0, 0, 0)}, false), 0);
    EXPECT_EQ(legal({seg(0, 0, 100, 0), seg(100, 0, 0, 0)}, true), 1);
    /* a zero-length segment anywhere; a point arc */
    EXPECT_EQ(legal({seg(0, 0, 0, 1000), seg(0, 1000, 0, 1000), seg(0, 1000, 1000, 1000), seg(1000, 1000, 0, 0)},
                    true),
              0);
    EXPECT_EQ(legal({arc({5, 5}, {5, 5}, {5, 5}, false)}, true), 0);
    /* the bow tie */
    EXPECT_EQ(legal({seg(0, 0, 0, 1000), seg(0, 1000, 1000, 0), seg(1000, 0, 1000, 1000), seg(1000, 1000, 0, 0)},
                    false),
              0);
    /* two neighbouring arcs meeting at their joint and crossing again at
     * (100, 300); bent the other way they meet only at the joint */
    std::vector<shape> crossing = {arc({0, 0}, {1000, 0}, {500, 0}, true), arc({1000, 0}, {200, 0}, {600, 300}, false),
                                   seg(200, 0, 0, 0)};
    // Both circles have radius 500, the second because hypot(400, 300) is 500. The point (100,
    // 300) is 500 from either centre and lies on both arcs.
    EXPECT_EQ(legal(crossing, false), 0);
    // From the joint (1000, 0) to (100, 300) is hypot(900, 300), about 949, which is below the
    // tolerance of 1000.
    EXPECT_EQ(legal(crossing, false, 1000), 1); /* the second point within tol of the joint */
    // With the second centre at (600, -300) the circles meet again at (100, -300). The first arc
    // runs above the x axis, so that point is not on it.
    std::vector<shape> apart = {arc({0, 0}, {1000, 0}, {500, 0}, true), arc({1000, 0}, {200, 0}, {600, -300}, true),
                                seg(200, 0, 0, 0)};
    EXPECT_EQ(legal(apart, false), 1);
    /* refusals */
    unsigned char ok = 7;
    std::vector<shape> bad = {seg(0, 0, 10, 0)};
    bad[0].type = MAT_SHAPE_CIRCLE;
    EXPECT_EQ(mat__poly_check_shapes(bad.data(), 1, 1, &ok), 20001);
    // A refusal overwrites the 7 with 0, so a caller that ignores the status reads the chain as
    // illegal.
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(mat__poly_check_shapes(nullptr, 3, 1, &ok), 20001);
    // A null array is accepted when the count is 0, and an open chain without shapes is legal.
    EXPECT_EQ(mat__poly_check_shapes(nullptr, 0, 1, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(mat__poly_check_shapes(bad.data(), -1, 1, &ok), 20001);
    EXPECT_EQ(mat__poly_check_shapes(bad.data(), 1, 1, nullptr), 20001);
    // One record for each of the four refused calls; the accepted empty chain adds none.
    EXPECT_EQ(log_recorder::checks().size(), 4u);
}

// GEOS passes its notices and errors to a printf-like handler; this one drops them.
void geos_quiet(const char *, ...) {}

/* Points along a shape, n per arc, end excluded. */
void densify_shape(const shape &s, int n, std::vector<dpt> &out)
{
    // A segment gives only its start, since the next shape in the chain supplies the end.
    if (s.type == MAT_SHAPE_SEG) {
        out.push_back({(double)s.s.seg.ps.x, (double)s.s.seg.ps.y});
        return;
    }
    const mat_curve &c = s.s.curve;
    const double a0 = atan2((double)c.ps.y - c.pc.y, (double)c.ps.x - c.pc.x);
    const double r0 = hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    const double r1 = hypot((double)c.pe.x - c.pc.x, (double)c.pe.y - c.pc.y);
    const double sw = arc_sweep(c);
    for (int k = 0; k < n; k++) {
        // The radius moves evenly from r0 to r1, because a centre rounded to integers is seldom
        // equally far from both ends. With a fixed radius the points would drift off pe and leave
        // a small step at the joint.
        const double t = (double)k / n, r = r0 + t * (r1 - r0);
        out.push_back({c.pc.x + r * cos(a0 + t * sw), c.pc.y + r * sin(a0 + t * sw)});
    }
}

GEOSGeometry *line_of(GEOSContextHandle_t h, const std::vector<dpt> &pts)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pts.size(), 2);
    for (unsigned i = 0; i < pts.size(); i++)
        GEOSCoordSeq_setXY_r(h, s, i, pts[i].x, pts[i].y);
    // The line string takes over the coordinate sequence, so callers destroy only the geometry.
    return GEOSGeom_createLineString_r(h, s);
}

TEST_F(PolyCheck, RandomClosedChainsAgreeWithGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    std::mt19937 rng(115);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int legal_n = 0, illegal_n = 0, skipped = 0;
    for (int r = 0; r < kRounds; r++) {
        const int n = 3 + (int)(rng() % 10);
        std::vector<double> ang(n);
        for (double &a : ang)
            a = u(rng) * 2 * M_PI;
        // Sorted angles lead the vertices once around the origin, so crossings come mainly from
        // the angles disturbed below and from bulging arcs.
        std::sort(ang.begin(), ang.end());
        std::vector<point> v;
        for (int i = 0; i < n; i++) {
            double rad = 100000 * (0.3 + 0.7 * u(rng));
            double a = ang[i];
            if (u(rng) < 0.15)
                a += M_PI * u(rng); /* out of order: crossings */
            v.push_back({(int)lround(rad * cos(a)), (int)lround(rad * sin(a))});
        }
        std::vector<shape> chain;
        bool bad = false;
        for (int i = 0; i < n; i++) {
            const point a = v[i], b = v[(i + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y, l = hypot(dx, dy);
            // A side shorter than 10 units drops the whole round, and such a round is not counted
            // in skipped.
            if (l < 10) {
                bad = true;
                break;
            }
            if (u(rng) < 0.4) {
                // The centre sits k chord lengths off the middle of the chord, on the side given
                // by the sign of k. For (0,0) to (100,0) and k 0.5 it is (50, 50).
                const double k = (u(rng) < 0.5 ? -1 : 1) * (0.2 + 2 * u(rng));
                const point c = {(int)lround((a.x + b.x) / 2.0 - k * dy), (int)lround((a.y + b.y) / 2.0 + k * dx)};
                /* an arc needs its centre equidistant from both ends */
                const double ra = hypot((double)a.x - c.x, (double)a.y - c.y), rb = hypot((double)b.x - c.x, (double)b.y - c.y);
                if (fabs(ra - rb) > 1.5) {
                    chain.push_back(seg(a.x, a.y, b.x, b.y));
                    continue;
                }
                chain.push_back(arc(a, b, c, u(rng) < 0.5));
            } else {
                chain.push_back(seg(a.x, a.y, b.x, b.y));
            }
        }
        if (bad)
            continue;
        /* each shape densified; contacts close to a joint, or pairs within
         * a few units of each other, are left out */
        std::vector<std::vector<dpt>> parts(n);
        std::vector<dpt> ring;
        for (int i = 0; i < n; i++) {
            densify_shape(chain[i], 150, parts[i]);
            // The end is read through the seg member for arcs too, which relies on both kinds
            // keeping ps and pe in the same place. The ring leaves this point out, or each joint
            // would appear twice.
            parts[i].push_back({(double)chain[i].s.seg.pe.x, (double)chain[i].s.seg.pe.y});
            ring.insert(ring.end(), parts[i].begin(), parts[i].end() - 1);
        }
        bool ambiguous = false;
        for (int i = 0; i < n && !ambiguous; i++) {
            for (int j = i + 1; j < n && !ambiguous; j++) {
                const bool neighbours = j == i + 1 || (i == 0 && j == n - 1);
                std::vector<dpt> pi = parts[i], pj = parts[j];
                if (neighbours) {
                    /* trim 200 units around the shared joint */
                    const dpt joint = j == i + 1 ? parts[j].front() : parts[i].front();
                    auto trim = [&](std::vector<dpt> &p) {
                        std::vector<dpt> q;
                        for (const dpt &d : p)
                            if (hypot(d.x - joint.x, d.y - joint.y) > 200)
                                q.push_back(d);
                        p = q;
                    };
                    /* shapes leaving the joint nearly along one line meet
                     * there at a glancing angle: contacts spread along it */
                    const std::vector<dpt> &a = j == i + 1 ? parts[i] : parts[j];
                    const std::vector<dpt> &b = j == i + 1 ? parts[j] : parts[i];
                    const dpt u = {a[a.size() - 2].x - joint.x, a[a.size() - 2].y - joint.y};
                    const dpt w = {b[1].x - joint.x, b[1].y - joint.y};
                    const double sn = (u.x * w.y - u.y * w.x) / (hypot(u.x, u.y) * hypot(w.x, w.y));
                    // sn is the sine of the angle between the two directions at the joint, so 0.05
                    // is just under 3 degrees. It is near 0 both for a straight run through the
                    // joint and for a fold back.
                    if (fabs(sn) < 0.05)
                        ambiguous = true;
                    trim(pi);
                    trim(pj);
                    // A shape that lies within 200 units of the joint has too few points left for
                    // a line.
                    if (pi.size() < 2 || pj.size() < 2)
                        continue;
                }
                GEOSGeometry *gi = line_of(h, pi), *gj = line_of(h, pj);
                double d = 0;
                GEOSDistance_r(h, gi, gj, &d);
                // Shapes that are not neighbours and have distance 0 really touch, and GEOS can
                // judge them. Trimmed neighbours are skipped even at 0, so a second crossing of
                // neighbours is left to ListedCases.
                if ((d > 0 && d < 5) || (neighbours && d < 5))
                    ambiguous = true;
                GEOSGeom_destroy_r(h, gi);
                GEOSGeom_destroy_r(h, gj);
            }
        }
        if (ambiguous) {
            skipped++;
            continue;
        }
        // Repeating the first point closes the line, and GEOS does not count the shared end of a
        // closed line as a self-contact.
        ring.push_back(ring.front());
        GEOSGeometry *g = line_of(h, ring);
        const bool simple = GEOSisSimple_r(h, g) == 1;
        GEOSGeom_destroy_r(h, g);
        // The tolerance of 4 stays below the 5 units under which a pair was called ambiguous.
        EXPECT_EQ(legal(chain, false, 4), simple ? 1 : 0) << "round " << r;
        (simple ? legal_n : illegal_n)++;
    }
    GEOS_finish_r(h);
    EXPECT_GT(legal_n, kRounds / 5);
    EXPECT_GT(illegal_n, kRounds / 10);
    EXPECT_LT(skipped, kRounds / 2);
}

} // namespace
