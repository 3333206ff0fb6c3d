/*
 * Offsets whose distance is about the size of the polygon's features:
 * sharp tips, bumps narrower than the distance, necks, short steps and
 * spikes, each at its place and moved near 2^28, measured against GEOS.
 */
#include <gtest/gtest.h>

#include "mat/boolean/mat_vec_int.h"
#include "mat/boolean/offset_margin_check.h"

namespace {

std::vector<OffEdge> pts_edges(const std::vector<point> &pts)
{
    std::vector<OffEdge> e;
    for (const point &p : pts)
        e.push_back({p});
    return e;
}

/* Listed counter-clockwise; an island runs the other way. */
OffCase island(const std::vector<OffEdge> &ccw, double d, OffEntry entry = OFF_ISLAND)
{
    OffCase c;
    c.edges = off_reversed(ccw);
    c.d = d;
    c.entry = entry;
    return c;
}

OffCase hole(const std::vector<OffEdge> &ccw, double d, OffEntry entry = OFF_POLY)
{
    OffCase c;
    c.edges = ccw;
    c.hole = true;
    c.d = d;
    c.entry = entry;
    return c;
}

struct Named {
    const char *name;
    OffCase c;
};

std::vector<Named> feature_cases()
{
    std::vector<Named> v;
    v.push_back({"grow keeps a sharp tip",
                 island(pts_edges({{-434910, 1323263}, {-1344799, -313650}, {-1336139, -477405}}), 46006)});
    v.push_back({"shrink of a bump narrower than the distance",
                 island({{{-790861, -978879}},
                         {{2393167, -481717}},
                         {{2177061, 11549}, true, {2165756, 34497}, false},
                         {{2156550, 58365}},
                         {{1702430, 1094903}}},
                        -41908)});
    v.push_back({"shrink leaves no loop outside",
                 island(pts_edges({{2845566, -137187},
                                   {2527662, 437579},
                                   {1633287, 889470},
                                   {1656171, 953355},
                                   {1622823, 894757},
                                   {1103407, 1157196},
                                   {520438, 956410}}),
                        -38032)});
    v.push_back({"hole shrink leaves no loop outside",
                 hole(pts_edges({{1077496, -385460},
                                 {417103, 895854},
                                 {369606, 904862},
                                 {366503, 938991},
                                 {360282, 906630},
                                 {141629, 948098}}),
                      11210)});
    v.push_back({"grow of a short step keeps its corner",
                 island(pts_edges({{505974, 780762}, {500873, 781910}, {500831, 781670}, {494362, 782813}, {488102, 767617}}),
                        238)});
    v.push_back({"hole corner on both offset lines",
                 hole(pts_edges({{656697, -295412}, {719771, -389268}, {719771, -342812}, {718094, -342812}}), 1676)});
    v.push_back({"grow of a narrow spike succeeds",
                 island(pts_edges({{-768551, -294726},
                                   {-768554, -294419},
                                   {-768598, -294726},
                                   {-777976, -294726},
                                   {-778667, -300139}}),
                        291)});
    v.push_back({"grow of small steps gives a simple ring",
                 island(pts_edges({{-702263, -570122},
                                   {-714969, -588139},
                                   {-711772, -591335},
                                   {-711508, -591071},
                                   {-711087, -591492},
                                   {-711351, -591756},
                                   {-710891, -592217}}),
                        298)});
    return v;
}

/* The case at its place and moved by (2^28, -2^28). */
void expect_holds(const Named &n)
{
    for (int moved = 0; moved < 2; moved++) {
        OffCase c = n.c;
        if (moved)
            c.edges = off_moved(c.edges, 1 << 28, -(1 << 28));
        const OffVerdict v = off_check(c);
        EXPECT_TRUE(v.ok()) << n.name << (moved ? " (moved)" : "") << ": " << v.text();
    }
}

TEST(OffsetNearFeatures, GrowKeepsSharpTip) { expect_holds(feature_cases()[0]); }
TEST(OffsetNearFeatures, ShrinkOfNarrowBumpKeepsMargin) { expect_holds(feature_cases()[1]); }
TEST(OffsetNearFeatures, ShrinkLeavesNoLoopOutside) { expect_holds(feature_cases()[2]); }
TEST(OffsetNearFeatures, HoleShrinkLeavesNoLoopOutside) { expect_holds(feature_cases()[3]); }
TEST(OffsetNearFeatures, ShortStepKeepsItsCorner) { expect_holds(feature_cases()[4]); }
TEST(OffsetNearFeatures, HoleCornerOnBothOffsetLines) { expect_holds(feature_cases()[5]); }
TEST(OffsetNearFeatures, GrowOfNarrowSpikeSucceeds) { expect_holds(feature_cases()[6]); }
TEST(OffsetNearFeatures, GrowOfSmallStepsIsSimple) { expect_holds(feature_cases()[7]); }

/* The first-written forms, kept as the reference mode, still give the
 * faults: corners of the short steps off their offset lines, a grow that
 * finds nothing ending in 23001, the bevel at a tip sharper than the
 * mitre's reach, a line touching itself at a vertex left uncut, a line
 * crossing an earlier piece of itself at a grazing angle left uncut, the
 * far crossing of a vanished half-turn arc's end lines cutting a notch. */
TEST(OffsetNearFeatures, LiteralFormsShowTheFaults)
{
    mat_vec_test_literal_rules(1);
    EXPECT_FALSE(off_check(feature_cases()[4].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[5].c).ok());
    EXPECT_EQ(off_check(feature_cases()[6].c).status, MAT_VEC_ERR_ARG);
    EXPECT_FALSE(off_check(feature_cases()[0].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[7].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[2].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[3].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[1].c).ok());
    mat_vec_test_literal_rules(0);
}

} // namespace
