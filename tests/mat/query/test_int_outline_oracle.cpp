/* Intersections of shapes with area or width, and of shapes with contours,
 * against Boost.Geometry: the crossings of the shapes' boundaries, drawn
 * from the shape definitions with arcs cut into fine chords. */
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include "mat/mat_test_log.h"
#include "mat/query/mat_int.h"
#include "mat/query/shape_test_util.h"

namespace bg = boost::geometry;
using BPt = bg::model::d2::point_xy<double>;
using BLine = bg::model::linestring<BPt>;
using BPoints = bg::model::multi_point<BPt>;

namespace {

const double k_sagitta = 0.02;
const double k_match = 2.0;

std::vector<dpt> oracle_points(const std::vector<Chain> &a, const std::vector<Chain> &b)
{
    std::vector<dpt> out;
    for (const Chain &ca : a)
        for (const Chain &cb : b) {
            BLine la, lb;
            for (const dpt &p : ca)
                la.push_back(BPt(p.x, p.y));
            for (const dpt &p : cb)
                lb.push_back(BPt(p.x, p.y));
            BPoints hits;
            bg::intersection(la, lb, hits);
            for (const BPt &p : hits)
                out.push_back({p.x(), p.y()});
        }
    return out;
}

/* Distance from p to the chains and the direction of the nearest chord. */
double nearest_dir(const std::vector<Chain> &chains, dpt p, double *dx, double *dy)
{
    double best = INFINITY;
    for (const Chain &c : chains)
        for (size_t i = 0; i + 1 < c.size(); i++) {
            double ex = c[i + 1].x - c[i].x, ey = c[i + 1].y - c[i].y, l2 = ex * ex + ey * ey;
            double t = l2 > 0 ? ((p.x - c[i].x) * ex + (p.y - c[i].y) * ey) / l2 : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            double d = hypot(p.x - (c[i].x + t * ex), p.y - (c[i].y + t * ey));
            if (d < best && l2 > 0) {
                best = d;
                *dx = ex;
                *dy = ey;
            }
        }
    return best;
}

/* The sine of the angle at which the two boundaries cross near p. */
double crossing_sine(const std::vector<Chain> &a, const std::vector<Chain> &b, dpt p)
{
    double ax = 1, ay = 0, bx = 1, by = 0;
    nearest_dir(a, p, &ax, &ay);
    nearest_dir(b, p, &bx, &by);
    return fabs(ax * by - ay * bx) / (hypot(ax, ay) * hypot(bx, by));
}

/* Integer vertices of outlines move their sides by about a unit; where the
 * boundaries cross at a shallow angle that moves the crossing further
 * along them. */
double match_tolerance(double sine) { return k_match + 1.5 / (sine > 0.05 ? sine : 0.05); }

bool near_any(dpt p, const std::vector<dpt> &set, double tol)
{
    for (const dpt &q : set)
        if (hypot(p.x - q.x, p.y - q.y) <= tol)
            return true;
    return false;
}

std::string describe(const shape &sh)
{
    char buf[256];
    const int *w = (const int *)&sh.s;
    snprintf(buf, sizeof buf, "\n  shape %d: %d %d %d %d %d %d %d %d", sh.type, w[0], w[1], w[2], w[3], w[4], w[5],
             w[6], w[7]);
    return buf;
}

std::string points_text(const std::vector<dpt> &pts)
{
    std::string out;
    char buf[64];
    for (const dpt &p : pts) {
        snprintf(buf, sizeof buf, " (%.2f, %.2f)", p.x, p.y);
        out += buf;
    }
    return out;
}

class IntOutlineOracle : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_clear();
        ASSERT_EQ(mat__int_construct(&list, 4), 0);
    }
    void TearDown() override { mat__int_destruct(&list); }
    ip list = {};
};

TEST_F(IntOutlineOracle, CrossingsOfTheBoundariesMatchBoostGeometry)
{
    Rng rng(1604);
    ShapeGen gen{rng, 8000, true, 0.4};
    const int per_pair = test_count(60, 6);
    int compared = 0, skipped = 0, with_points = 0;
    for (int ka : k_kinds)
        for (int kb : k_kinds) {
            if (kb < ka)
                continue;
            /* pairs worked through outlines or contours */
            const int key = ka | kb;
            const bool compound = (key & (MAT_SHAPE_LINE | MAT_SHAPE_ARC | MAT_SHAPE_CONT)) ||
                                  ((key & (MAT_SHAPE_SQUARE | MAT_SHAPE_RECT)) &&
                                   (key & (MAT_SHAPE_SEG | MAT_SHAPE_CURVE | MAT_SHAPE_CIRCLE)));
            if (!compound)
                continue;
            for (int n = 0; n < per_pair; n++) {
                shape a = gen.make(ka), b = gen.make(kb);
                ASSERT_EQ(mat__int(&a, &b, &list, 0), 0) << ka << " " << kb;
                std::vector<dpt> ours;
                for (int i = 0; i < list.num; i++)
                    ours.push_back({(double)list.pt[i].x, (double)list.pt[i].y});
                for (int i = 0; i < list.num; i++)
                    for (int j = i + 1; j < list.num; j++)
                        ASSERT_FALSE(list.pt[i].x == list.pt[j].x && list.pt[i].y == list.pt[j].y)
                            << "duplicate point, kinds " << ka << " " << kb;
                const std::vector<Chain> ca = boundary_chains(a, k_sagitta), cb = boundary_chains(b, k_sagitta);
                const std::vector<dpt> theirs = oracle_points(ca, cb);
                /* A mismatch is a graze, left out, when the boundaries only
                 * touch within the tolerance: one of our points lying on both
                 * boundaries where the chords do not cross, two crossings of
                 * the chords close together where we saw none, or a shallow
                 * crossing. */
                bool degenerate = false, mismatch = false;
                const double shallow = sin(3.0 * M_PI / 180.0);
                for (const dpt &p : ours) {
                    double ux, uy;
                    /* every point lies on both boundaries */
                    EXPECT_LE(nearest_dir(ca, p, &ux, &uy), k_match) << "kinds " << ka << ", " << kb;
                    EXPECT_LE(nearest_dir(cb, p, &ux, &uy), k_match) << "kinds " << ka << ", " << kb;
                    double sine = crossing_sine(ca, cb, p);
                    if (!near_any(p, theirs, match_tolerance(sine))) {
                        mismatch = true;
                        degenerate = true;
                    }
                }
                for (size_t i = 0; i < theirs.size(); i++) {
                    const dpt &p = theirs[i];
                    double sine = crossing_sine(ca, cb, p);
                    if (near_any(p, ours, match_tolerance(sine)))
                        continue;
                    mismatch = true;
                    bool pair = false;
                    for (size_t j = 0; j < theirs.size(); j++)
                        pair |= j != i && hypot(p.x - theirs[j].x, p.y - theirs[j].y) <= 2 * k_match;
                    degenerate |= pair || sine < shallow;
                }
                if (mismatch && degenerate) {
                    skipped++;
                } else {
                    EXPECT_FALSE(mismatch) << "kinds " << ka << ", " << kb << " case " << n << ": " << ours.size()
                                           << " points against " << theirs.size() << describe(a) << describe(b)
                                           << points_text(ours) << " /" << points_text(theirs);
                    compared++;
                    with_points += !ours.empty();
                }
                free_shape(a);
                free_shape(b);
            }
        }
    EXPECT_LT(skipped, compared / 50 + 2);
    RecordProperty("compared", compared);
    RecordProperty("skipped", skipped);
    EXPECT_GT(with_points, compared / 4);
    EXPECT_TRUE(log_recorder::checks().empty());
}

} // namespace
