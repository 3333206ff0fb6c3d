/*
 * Offsets whose distance is about the size of the polygon's features:
 * sharp tips, bumps narrower than the distance, necks, short steps and
 * spikes, each at its place and moved near 2^28, measured against GEOS.
 */
#include <gtest/gtest.h>

#include "mat/boolean/mat_vec_int.h"
#include "mat/boolean/offset_margin_check.h"
#include "mat/contour/mat_cont_build.h"

#include <map>
#include <random>
#include <set>

#include "../../support/case_count.h"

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
    /* A bite narrower than the distance between two arcs (a wedge cut from
     * a random case), grown: its sides' offsets do not meet. */
    OffCase bite;
    bite.edges = {{{-4041, -646}},
                  {{-4092, 70}, true, {-4266, 458}, false},
                  {{-4014, 800}, true, {-3790, 1063}, true},
                  {{-3844, 1404}, true, {-2829, 1458}, true},
                  {{-3375, 2315}, true, {-3304, 2577}, false},
                  {{-3067, 2710}, true, {-2907, 3312}, false},
                  {{-2290, 3392}},
                  {{0, 0}}};
    bite.d = 281;
    bite.entry = OFF_ENLARGE;
    v.push_back({"grow past a bite narrower than the distance", bite});
    /* A hole about 730,000 wide shrunk by 23,121 (a random case): the line
     * started at its highest edge does not start on the outline and gives
     * nothing, which read as the whole hole closing. */
    v.push_back({"hole shrink keeps the hole",
                 hole({{{365348, -17526}, true, {356814, -8553}, false}, {{365768, 0}}, {{310839, 46821}},
                       {{272766, 105304}}, {{320932, 175468}, true, {361358, 258096}, true},
                       {{270085, 246658}, true, {278233, 303105}, true}, {{222689, 290165}},
                       {{136482, 309256}, true, {131715, 339408}, true}, {{106894, 321638}}, {{56314, 361407}},
                       {{243, 456912}, true, {-11633, 389891}, false}, {{-72076, 358596}},
                       {{-154806, 331393}, true, {-187088, 335011}, false}, {{-206746, 360872}},
                       {{-254895, 303580}}, {{-279561, 291664}, true, {-310540, 263725}, true},
                       {{-277299, 238519}}, {{-305344, 201373}}, {{-340743, 132966}}, {{-356082, 83616}},
                       {{-363257, 42781}}, {{-363841, -37496}}, {{-267726, -67409}},
                       {{-340319, -134048}, true, {-361419, -173839}, true}, {{-317161, -182195}},
                       {{-265776, -251295}}, {{-212109, -262854}, true, {-194790, -327754}, false},
                       {{-230850, -384426}}, {{-114312, -268870}}, {{-50286, -299997}}, {{9129, -365654}},
                       {{52942, -361916}}, {{98720, -352194}}, {{187534, -397773}}, {{231145, -283475}},
                       {{284071, -230412}, true, {317384, -244342}, true}, {{338008, -214703}},
                       {{337104, -141941}, true, {238172, -100095}, false}, {{333704, -50981}}},
                      23121)});
    /* An island (listed clockwise) whose highest edge follows a notch arc
     * of radius 1006, grown by 281: the corner after the arc opens, and
     * the line starts at the mitre's corner. */
    OffCase notch;
    notch.edges = {{{-1535, 3354}}, {{-1010, 4516}}, {{-572, 4592}, true, {-265, 5550}, false}, {{133, 4626}},
                   {{1166, 4478}}, {{1166, -3000}}, {{-1535, -3000}}};
    notch.d = 281;
    notch.entry = OFF_POLY;
    v.push_back({"grow after a notch arc keeps the arc", notch});
    /* An island (listed clockwise) shrunk by 842: a side runs on nearly
     * tangentially into an arc of radius 1892, and the rounded offsets
     * miss each other by a fraction of a unit, the side's end lying on the
     * arc's offset just past its start (the corner length, set by a sharp
     * notch, 2681). */
    OffCase tangent;
    tangent.edges = {{{-23594, -4010}}, {{-23763, -2838}, true, {-23023, -611}, false},
                     {{-20826, -1436}}, {{-23925, 585}, true, {-22885, 2166}, true},
                     {{-23610, 3914}}, {{-23258, 5641}}, {{-19500, 5400}}, {{-18523, 2164}},
                     {{-17500, 5300}}, {{-15000, 5000}}, {{-15000, -5000}}};
    tangent.d = -842;
    tangent.entry = OFF_ISLAND;
    v.push_back({"side running on into an arc meets it", tangent});
    /* An island (listed clockwise) shrunk by 165 through the polygon
     * offset: a long side runs into a bump arc of radius 194 whose offset
     * is too short to keep, and the side bent to the arc offset's end would
     * tilt 12 units into the margin. */
    OffCase bent;
    bent.edges = {{{3395, 2817}}, {{3554, 2615}}, {{3374, 1835}}, {{4616, 1739}, true, {4453, 1634}, true},
                  {{4474, 1441}}, {{4005, 1087}}, {{4697, 1059}}, {{4362, 664}}, {{4610, 496}},
                  {{2000, -500}}, {{2000, 2817}}};
    bent.d = -165;
    bent.entry = OFF_POLY;
    v.push_back({"side before a vanished bump arc keeps its line", bent});
    /* An island (listed clockwise) shrunk by 158: a notch between a side
     * and a knob of radius 150, which the shrink turns inside out; the
     * offsets of the sides on either side of the knob meet across the
     * notch, 7 units outside the input. */
    OffCase knob;
    knob.edges = {{{-1326, 632}}, {{-1410, 1339}}, {{-940, 1702}, true, {-607, 1823}, true}, {{-520, 2167}},
                  {{-281, 1924}, true, {-148, 1993}, true}, {{-132, 2141}}, {{124, 2183}}, {{234, 1475}},
                  {{607, 1510}}, {{988, 1675}}, {{1189, 684}}, {{0, 0}}};
    knob.d = -158;
    knob.entry = OFF_ISLAND;
    v.push_back({"shrink past an inverted knob stays inside", knob});
    /* A hole (listed counter-clockwise) grown by 176 whose side runs into
     * a bump arc of radius 325 between two corners that open: the side,
     * prolonged, meets the arc's offset 9 units before its end; cut there,
     * the arc's offset went and the corner after it was bevelled, 18 units
     * inside the margin. */
    v.push_back({"hole grow past a bump between opening corners",
                 hole({{{2859, -2548}},
                       {{2774, -1847}, true, {2294, -1868}, false},
                       {{2551, -1462}},
                       {{2991, -1110}, true, {3306, -1190}, true},
                       {{3421, -887}},
                       {{3776, -630}},
                       {{3517, -342}},
                       {{1500, 500}},
                       {{1500, -2548}}},
                      -176)});
    /* A hole (listed counter-clockwise) grown by 257 where two bump arcs
     * (radii 336 and 434) meet in a cusp, turning by 173 degrees: the first
     * arc's offset, a radius of 79, is too short to keep, and the offsets
     * on either side of it were bridged by a circle centred on neither
     * end, 73 units inside the margin. */
    v.push_back({"hole grow past a cusp between bump arcs",
                 hole({{{-2384, 500}},
                       {{-2384, -1078}},
                       {{-3410, -2504}},
                       {{-2043, -1951}, true, {-2260, -2207}, true},
                       {{-2183, -2533}, true, {-2036, -2942}, true},
                       {{-1602, -2935}, true, {-959, -2485}, false},
                       {{-785, -3250}},
                       {{-327, -3328}},
                       {{-300, 500}}},
                      -257)});
    /* An island (listed clockwise) shrunk by 488: a side of 3,800 units
     * runs into a bump arc of radius 561 whose offset is too short to
     * keep; bent to the end of that offset, the side turned by a degree
     * and a half away from the input and cut 62 units off the result. */
    OffCase long_side;
    long_side.edges = {{{7545, -7385}},
                       {{7059, -9890}},
                       {{4567, -8251}},
                       {{5053, -11040}, true, {4504, -10926}, true},
                       {{4070, -11281}, true, {3196, -10125}, true},
                       {{1775, -10408}},
                       {{-98, -10558}},
                       {{-98, -5000}},
                       {{7545, -5000}}};
    long_side.d = -488;
    long_side.entry = OFF_ISLAND;
    v.push_back({"shrink keeps a long side on its offset past a vanished bump", long_side});
    /* An island (listed clockwise) shrunk by 187 past a bump arc of radius
     * 200, whose offset is too short to keep, into a corner turning by 166
     * degrees: the mitre from the arc's end line is clipped at the corner
     * length, and the clip ended 530 units back along the next side,
     * beyond the next join's reach, which mitred the two again: a V cut
     * 13 units into the result. */
    OffCase clip;
    clip.edges = {{{3282, 1981}}, {{3157, 1149}}, {{3721, 923}}, {{3769, 702}, true, {3587, 619}, true},
                  {{3538, 424}},  {{4330, 0}},    {{3830, -166}}, {{3778, -651}},
                  {{2000, -651}}, {{2000, 1981}}};
    clip.d = -187;
    clip.entry = OFF_ISLAND;
    v.push_back({"shrink past a vanished bump into a sharp corner keeps its clipped mitre", clip});
    /* A hole (listed counter-clockwise) grown by 18,219 past a sharp tip
     * between two arcs, the second (radius 18,285) left with an offset too
     * short to keep: the circle tangent to the offsets on either side,
     * fitted from ends nearly opposite about the tip, was centred 119 units
     * off it and cut its round by 115 units. */
    v.push_back({"hole grow rounds a tip whose round nearly turns back",
                 hole({{{184351, -268131}},
                       {{215634, -194705}, true, {214834, -176911}, false},
                       {{232451, -174282}, true, {250961, -126783}, true},
                       {{200198, -122102}, true, {250835, -30555}, false},
                       {{257273, -134975}, true, {256877, -116694}, true},
                       {{241707, -106486}},
                       {{274861, -94125}},
                       {{284417, -59284}},
                       {{100000, -59284}},
                       {{100000, -268131}}},
                      -18219)});
    /* A hole (listed counter-clockwise) grown by 346: an arc runs into a
     * side of 74 units, too short to keep, whose corner with the next side
     * opens.  The arc's offset, ending inside the round about that corner,
     * was bridged to the next side's by a circle of radius 157 centred
     * nowhere near the corner, 40 units inside the margin. */
    v.push_back({"hole grow rounds the corner after a short side",
                 hole({{{8053, -2615}},
                       {{8280, -1769}},
                       {{9023, -1004}, true, {8332, -786}, false},
                       {{8466, -74}},
                       {{8467, 0}},
                       {{7798, 421}},
                       {{8342, 1448}},
                       {{8740, 1985}},
                       {{7853, 3164}},
                       {{5000, 3164}},
                       {{5000, -2615}}},
                      -346)});
    /* A hole (listed counter-clockwise) grown by 164 where an arc, a side
     * of 199 units and the next side have offsets meeting in one point:
     * the short side's offset, cut by the arc's, is left 32 units long and
     * the next side's offset crosses its line a tenth of a unit behind its
     * start.  Found nowhere on it, the two were joined at its far end, the
     * next side's offset turned 7 units into the margin. */
    v.push_back({"hole grow where three offsets meet in a point",
                 hole({{{4036, 2419}},
                       {{3209, 2533}, true, {2981, 2631}, false},
                       {{2880, 2858}},
                       {{2859, 3056}},
                       {{3125, 3968}},
                       {{2538, 3742}},
                       {{1000, 3742}},
                       {{1000, 1000}},
                       {{4036, 1000}}},
                      -164)});
    /* An island (listed clockwise) grown by 1067 past a notch arc of
     * radius 898 (a random case cut down): the next side's offset starts
     * inside the circle about the notch's first end, before the two ends'
     * circles cross. */
    OffCase past_bite;
    past_bite.edges = {{{-12898, -12952}},
                       {{-10587, -6311}, true, {-11278, -5738}, false},
                       {{-11123, -4854}},
                       {{-16003, -2807}},
                       {{-16003, 3000}},
                       {{-5000, 3000}},
                       {{-5000, -12952}}};
    past_bite.d = 1067;
    past_bite.entry = OFF_ISLAND;
    v.push_back({"grow past a bite rounds its first end onto the next side", past_bite});
    /* An island (listed clockwise) grown by 127 through the contour
     * enlarge: a notch arc of radius 183 between a side and a bump arc;
     * the notch's offset (radius 56) becomes its chord, and the chord's
     * line, prolonged to meet the bump's offset, passed 27 units nearer
     * the corner between the arcs than the distance. */
    OffCase chord_leg;
    chord_leg.edges = {{{2927, 690}},
                       {{2990, 320}, true, {3162, 259}, false},
                       {{3002, 171}, true, {2823, 80}, true},
                       {{3007, 0}},
                       {{3241, -172}},
                       {{2947, -600}},
                       {{1500, -600}},
                       {{1500, 690}}};
    chord_leg.d = 127;
    chord_leg.entry = OFF_ENLARGE;
    v.push_back({"grow past an arc whose offset is its chord keeps the next corner", chord_leg});
    /* An island (listed clockwise) grown by 673 through the contour
     * enlarge: a notch arc of radius 727 before the highest side, where
     * the line starts and closes; the notch's offset (radius 54) becomes
     * its chord, whose line, prolonged to the start, passed 424 units
     * nearer the corner after the notch than the distance. */
    OffCase closing_leg;
    closing_leg.edges = {{{-2680, 8493}},
                         {{-623, 10172}, true, {-178, 10747}, false},
                         {{539, 10867}},
                         {{1702, 10048}},
                         {{1702, 5000}},
                         {{-2680, 5000}}};
    closing_leg.d = 673;
    closing_leg.entry = OFF_ENLARGE;
    v.push_back({"grow closing the line after an arc offset's chord keeps the corner", closing_leg});
    /* An island (listed clockwise) grown by 529 through the contour
     * enlarge past a bump arc of radius 49 whose integer ends lie 0.8
     * units apart in radius: offset, that difference grew tenfold and the
     * arc's centre, fitted to its ends, moved by 5 units towards the
     * input. */
    OffCase small_bump;
    small_bump.edges = {{{12279, 1586}},
                        {{12381, 0}, true, {12352, -40}, true},
                        {{12381, -79}},
                        {{12317, -1253}},
                        {{9000, -1253}},
                        {{9000, 1586}}};
    small_bump.d = 529;
    small_bump.entry = OFF_ENLARGE;
    v.push_back({"grow of a small bump arc keeps its offset circle", small_bump});
    /* An island (listed clockwise) grown by 1132 through the contour
     * enlarge: a side running from a bump arc into a notch arc of radius
     * 3558 ends in a sharp tip; the circle bridging the offsets there,
     * centred where the normals at their ends meet, lay 4 units off the
     * tip and passed nearer it than the distance. */
    OffCase tip_bridge;
    tip_bridge.edges = {{{16853, 11292}},
                    {{21960, 10484}, true, {19123, 9950}, true},
                    {{19017, 7065}},
                    {{22796, 6797}, true, {23491, 3308}, false},
                    {{20190, 1980}},
                    {{24456, -1175}},
                    {{24456, -6000}},
                    {{10000, -6000}},
                    {{10000, 30000}}};
    tip_bridge.d = 1132;
    tip_bridge.entry = OFF_ENLARGE;
    v.push_back({"grow round a tip keeps its round centred on the tip", tip_bridge});
    /* An island (listed clockwise) grown by 168 through the polygon
     * offset: a notch arc of radius 235, whose offset stands as its chord,
     * ends in a tip of two corners 31 units apart, a side too short to
     * keep its offset between them; the mitre from the chord to the next
     * offset cut the tip's round by 34 units. */
    OffCase short_tip;
    short_tip.edges = {{{4171, 720}},
                       {{4528, 415}, true, {4647, 213}, false},
                       {{4547, 0}},
                       {{4547, -31}},
                       {{4530, -401}},
                       {{2000, -401}},
                       {{2000, 720}}};
    short_tip.d = 168;
    short_tip.entry = OFF_POLY;
    v.push_back({"grow round a tip of two close corners keeps both rounds", short_tip});
    /* An island (listed clockwise) grown by 533 through the contour
     * enlarge past two notch arcs in a row (radii 475 and 396), both
     * turned inside out, with a tip between them: the outline joined
     * across both and cut the tip's round by 343 units. */
    OffCase two_bites;
    two_bites.edges = {{{395, 14761}},
                       {{1189, 15303}, true, {1648, 15424}, false},
                       {{2072, 15209}, true, {2407, 15420}, false},
                       {{2661, 15117}, true, {3355, 13965}, true},
                       {{4496, 14676}},
                       {{4496, 10000}},
                       {{395, 10000}}};
    two_bites.d = 533;
    two_bites.entry = OFF_ENLARGE;
    v.push_back({"grow past two bites in a row keeps the tip between them", two_bites});
    /* An island (listed clockwise) grown by 187 through the polygon
     * offset: a notch arc of radius 126, turned inside out, ends in a
     * corner that opens onto a side too short to keep its offset; the
     * outline ran from the crossing of the arc's end lines straight on
     * to the offset past that side and cut the round of the arc's end. */
    OffCase bite_short_side;
    bite_short_side.edges = {{{4082, 1056}},
                             {{4137, 820}},
                             {{4212, 207}, true, {4286, 105}, false},
                             {{4217, 0}},
                             {{4216, -78}},
                             {{4201, -371}},
                             {{4157, -706}},
                             {{2000, -706}},
                             {{2000, 1056}}};
    bite_short_side.d = 187;
    bite_short_side.entry = OFF_POLY;
    v.push_back({"grow past a bite rounds its end before a short side", bite_short_side});
    /* An island (listed clockwise) grown by 326: two notch arcs in a row
     * (radii 413 and 338) meet in a tip, and both offsets are too short
     * to keep; the chord standing for the first, prolonged to the second's
     * start line, cut the tip's round by 71 units. */
    OffCase chord_tip;
    chord_tip.edges = {{{-78, -7333}},
                       {{-970, -7269}},
                       {{-1760, -7119}, true, {-2099, -7355}, false},
                       {{-2264, -6976}, true, {-2602, -6989}, false},
                       {{-2849, -6758}},
                       {{-3927, -6194}},
                       {{-3927, -4000}},
                       {{-78, -4000}}};
    chord_tip.d = 326;
    chord_tip.entry = OFF_ISLAND;
    v.push_back({"grow past two faded notch arcs keeps the round of the tip between them", chord_tip});
    /* An island (listed clockwise) grown by 1801 through the contour
     * enlarge past a side of 2671 between two closing corners: the next
     * side's offset line crosses that side's 64-unit piece 27 units behind
     * its start; joined at the piece's far end, the next offset was turned
     * 7 units into the margin. */
    OffCase spent_side;
    spent_side.edges = {{{-447, 47712}},
                        {{2391, 35005}},
                        {{4623, 36472}},
                        {{9071, 40086}},
                        {{9071, 30000}},
                        {{-447, 30000}}};
    spent_side.d = 1801;
    spent_side.entry = OFF_ENLARGE;
    v.push_back({"grow past a side whose offset the next side's covers keeps the next side's line", spent_side});
    /* A hole shrunk by 136 through the polygon offset: the offset of an
     * arc of radius 533 is followed by a step of 4 units to the next
     * side's offset; merged into the arc, the step moved the arc's end and
     * refitted its centre several units off, into the margin. */
    v.push_back({"hole shrink keeps an arc's centre past a tiny step after it",
                 hole({{{1912, -1728}},
                       {{1984, -1413}},
                       {{1657, -973}, true, {2102, -1267}, true},
                       {{2309, -775}},
                       {{2350, -640}},
                       {{2432, -139}, true, {2534, -72}, true},
                       {{2436, 0}},
                       {{2397, 431}},
                       {{0, 431}},
                       {{0, -1728}}},
                      136)});
    /* An island shrunk by 487, its top a bump arc of radius 2962 after a
     * notch arc of radius 1130: the line starts at the bump's top, and the
     * notch's offset meets the bump's 19 units before it.  Closing the
     * loop there carried the notch offset's end over those 19 units and
     * refitted its centre 14 units off, into the margin. */
    OffCase top_close;
    top_close.edges = {{{-2290, 9605}},
                       {{-1136, 8318}, true, {-772, 9387}, false},
                       {{249, 9871}, true, {862, 6973}, true},
                       {{2162, 9635}},
                       {{3329, 7511}},
                       {{3329, 5000}},
                       {{-2290, 5000}}};
    top_close.d = -487;
    top_close.entry = OFF_ISLAND;
    v.push_back({"shrink closing its line just before a bump's top keeps the notch offset's circle", top_close});
    /* An island enlarged by 345 past a notch arc of radius 437 between
     * two closing corners: the arc's offset, a circle of 92, is too short
     * to keep, and the mitre of the sides' offsets passed 5 units inside
     * it. */
    OffCase closing_notch;
    closing_notch.edges = {{{3470, 6927}},
                           {{3446, 5603}, true, {3883, 5613}, false},
                           {{3818, 5181}},
                           {{5000, 5917}},
                           {{5000, 4000}},
                           {{2500, 4000}},
                           {{2500, 6927}}};
    closing_notch.d = 345;
    closing_notch.entry = OFF_ENLARGE;
    v.push_back({"grow past a notch arc between closing corners keeps the arc's offset", closing_notch});
    /* An island (listed clockwise) grown by 104 through the contour
     * enlarge: a sharp corner before a notch arc of radius 234, whose next
     * side's offset crosses the corner's mitre 10 units past its tip,
     * first its second leg, then its first.  The piece of the second leg
     * left before the first crossing, too short to be a record, was merged
     * into the first leg, which swung onto that crossing 7 units into the
     * margin, and the second crossing was never found. */
    OffCase mitre_crossed;
    mitre_crossed.edges = {{{-1501, -157}},
                           {{-1605, 263}},
                           {{-1368, 637}, true, {-1145, 710}, false},
                           {{-958, 569}},
                           {{-1218, 891}},
                           {{-965, 1160}},
                           {{0, 0}}};
    mitre_crossed.d = 104;
    mitre_crossed.entry = OFF_ENLARGE;
    v.push_back({"grow whose next side crosses both legs of a mitre keeps the first leg's line", mitre_crossed});
    /* An island (listed clockwise) grown by 174 through the polygon
     * offset: a bump arc of radius 101 runs into a notch arc of radius 253
     * whose offset is too short to keep, and on into a corner that opens.
     * The bump's offset, its end moved 70 units off its circle to the
     * notch offset's end, had its centre fitted again 17 units off, and
     * the next side's offset, joined to it where it first crossed that
     * arc, cut 5 units off the bump's margin. */
    OffCase bump_notch;
    bump_notch.edges = {{{2219, -506}, true, {2258, -612}, false},
                        {{2171, -684}, true, {2095, -751}, true},
                        {{2112, -850}, true, {2290, -1030}, false},
                        {{2037, -1016}},
                        {{1788, -1409}},
                        {{1000, -1409}},
                        {{1000, 0}},
                        {{2219, 0}}};
    bump_notch.d = 174;
    bump_notch.entry = OFF_POLY;
    v.push_back({"grow past a bump into a faded notch keeps the bump's circle", bump_notch});
    /* A hole grown by 266 whose top is a bump arc of radius 303: the line
     * starts at the arc's top, and the 92 units from there to the arc's
     * end, taken for their chord, had an offset 6.6 units inside the
     * arc's. */
    v.push_back({"hole grow starting at a bump arc's top keeps the arc's offset",
                 hole({{{166, 3920}},
                       {{-271, 5053}, true, {-563, 5135}, false},
                       {{-654, 5424}, true, {-1165, 5087}, true},
                       {{-928, 4523}},
                       {{-1280, 4098}},
                       {{-1280, 2500}},
                       {{166, 2500}}},
                      -266)});
    /* An island (listed clockwise) grown by 188 through the contour
     * enlarge: a bump arc runs into two notch arcs in a row (radii 257 and
     * 228) whose offsets keep a radius but are too short to keep, with a
     * sharp tip between them.  The bump's offset was bridged to the next
     * side's past both and cut the tip's round by 46 units. */
    OffCase two_faded;
    two_faded.edges = {{{4240, 3047}},
                       {{4824, 2759}, true, {4524, 2572}, true},
                       {{4703, 2267}, true, {4909, 2114}, false},
                       {{4879, 1860}, true, {5091, 1775}, false},
                       {{4977, 1577}},
                       {{5134, 951}},
                       {{3000, 951}},
                       {{3000, 3047}}};
    two_faded.d = 188;
    two_faded.entry = OFF_ENLARGE;
    v.push_back({"grow from a bump arc past two faded notch arcs rounds the tip between them", two_faded});
    /* An island (listed clockwise) shrunk by 11,842: two bump arcs in a
     * row (radii 7,065 and 8,436), both turned inside out, meet in a notch
     * and lie between two sides.  The sides' offsets, joined past both
     * bumps by their end lines, cut 5,300 units into the result; the
     * outline runs round the bumps' three ends. */
    v.push_back({"shrink past two bumps in a row rounds every end of them",
                 island({{{-128632, -60000}},
                         {{-128632, -131894}},
                         {{-93261, -116435}, true, {-84834, -116816}, false},
                         {{-81864, -124712}, true, {-74799, -124786}, false},
                         {{-71404, -130982}},
                         {{-35317, -144940}, true, {-20707, -133762}, false},
                         {{-10160, -148834}},
                         {{12922, -115844}},
                         {{12922, -60000}}},
                        -11842)});
    /* An island (listed clockwise) grown by 533: two notch arcs (radii
     * 756 and 753) between a bump arc of radius 2293 and one of radius
     * 1377 leave a hole, which the clean-up takes from the outline; the
     * piece of the second bump's offset on the hole's side, 221 units
     * long over 7 degrees, was replaced by its chord, 3 units into the
     * margin. */
    OffCase hole_arc;
    hole_arc.edges = {{{9599, 7065}},
                      {{11998, 6784}, true, {13313, 4905}, false},
                      {{11075, 4403}, true, {10979, 3653}, false},
                      {{10241, 3493}, true, {10911, 3837}, false},
                      {{11449, 3311}, true, {12388, 2304}, true},
                      {{13491, 3128}},
                      {{11901, 643}},
                      {{10447, 0}},
                      {{6000, 0}},
                      {{6000, 7065}}};
    hole_arc.d = 533;
    hole_arc.entry = OFF_ENLARGE;
    v.push_back({"grow keeps the arcs of a hole the clean-up takes away", hole_arc});
    /* An island (listed clockwise) grown by 266 through the polygon
     * offset: a side runs into a notch arc of radius 314 over a corner
     * that opens, and the notch into a bump arc of radius 594.  The
     * notch's offset is a chord; the bump's offset cuts the second leg of
     * the mitre before it 8 units past the tip, and that piece, merged
     * into the first leg, swung the side's offset 6 units into the
     * margin. */
    OffCase trimmed_leg;
    trimmed_leg.edges = {{{-6310, 3278}},
                         {{-5484, 3870}},
                         {{-4926, 4559}, true, {-4988, 4867}, false},
                         {{-4678, 4813}, true, {-4382, 5328}, true},
                         {{-4650, 5859}},
                         {{-3760, 5559}},
                         {{-3760, 2000}},
                         {{-6310, 2000}}};
    trimmed_leg.d = 266;
    trimmed_leg.entry = OFF_POLY;
    v.push_back({"grow keeps a mitre's first leg on its line past a second leg cut near the tip", trimmed_leg});
    /* An island (listed clockwise) grown by 2908: a step of 5 units
     * between a corner that turns one way and one that turns back.  The
     * step, deleted before offsetting, swung the side before it 3.5 units
     * inward at its end, and that side's offset with it. */
    OffCase step;
    step.edges = {{{53200, 11229}},
                  {{44491, 3094}},
                  {{47510, 0}},
                  {{47510, -5}},
                  {{56435, -12711}},
                  {{20000, -12711}},
                  {{20000, 11229}}};
    step.d = 2908;
    step.entry = OFF_ISLAND;
    v.push_back({"grow keeps a side's line past a short step after it", step});
    /* An island (listed clockwise) grown by 105 through the polygon
     * offset: a bump arc of radius 455 runs into a side over a corner
     * that closes by 7 degrees.  The side's line, prolonged back, crosses
     * the arc's offset twice, 13 and 105 units before the side's offset
     * starts; joined at the far crossing, the arc's offset lost its last
     * hundred units and the corner cut into the margin. */
    OffCase far_cross;
    far_cross.edges = {{{1586, 630}},
                       {{1674, 334}},
                       {{1701, 147}, true, {1714, -204}, false},
                       {{1428, 0}, true, {1271, -427}, true},
                       {{1689, -248}},
                       {{1984, -750}},
                       {{1762, -799}},
                       {{0, -799}},
                       {{0, 630}}};
    far_cross.d = 105;
    far_cross.entry = OFF_POLY;
    v.push_back({"grow joins a side to the arc before it at the crossing nearer the corner", far_cross});
    /* An island (listed clockwise) grown by 115 through the contour
     * enlarge: a notch arc of radius 101, which the grow turns inside out,
     * runs into a notch arc of radius 154 whose offset (radius 39) is too
     * short to keep, and that one into a side.  The offsets before and
     * after the two were bridged by a circle of radius 321 centred on no
     * end, 21 units inside the round about the first notch's start. */
    OffCase bite_faded;
    bite_faded.edges = {{{-2726, -131}},
                        {{-2726, 133}},
                        {{-2327, 385}, true, {-2625, 536}, false},
                        {{-2588, 867}, true, {-2637, 955}, false},
                        {{-2543, 991}, true, {-2579, 1141}, false},
                        {{-2444, 1215}},
                        {{-1899, 1302}},
                        {{-1000, 1302}},
                        {{-1000, -131}}};
    bite_faded.d = 115;
    bite_faded.entry = OFF_ENLARGE;
    v.push_back({"grow past a bite and a faded notch arc rounds the bite's ends", bite_faded});
    /* A hole (listed counter-clockwise) grown by 208: an arc of radius
     * 137 turned inside out between an arc of radius 365 and one of radius
     * 263 whose offset (radius 55) is too short to keep.  The bridge from
     * the first arc's offset to the next side's cut 349 units into the
     * rounds about the bite's ends. */
    v.push_back({"hole grow past a bite and a faded arc rounds the bite's ends",
                 hole({{{-207, 5016}},
                       {{-686, 4974}, true, {-654, 5338}, true},
                       {{-1017, 5294}, true, {-1153, 5318}, true},
                       {{-1239, 5209}, true, {-1464, 5070}, true},
                       {{-1457, 4805}},
                       {{-2316, 4737}},
                       {{-2316, 3000}},
                       {{-207, 3000}}},
                      -208)});
    /* An island (listed clockwise) grown by 125 through the polygon
     * offset: a bump arc runs into two notch arcs in a row (radii 138 and
     * 145) whose offsets are their chords, over a tip that opens by 50
     * degrees and a corner that opens onto a side.  Read from the second
     * chord's direction, the tip closed, and the line was mitred past both
     * notches, 35 units inside the round about the corner. */
    OffCase faded_chords;
    faded_chords.edges = {{{1798, 2639}},
                          {{2047, 2636}, true, {2390, 2402}, true},
                          {{2386, 2817}, true, {2484, 2571}, true},
                          {{2733, 2482}, true, {2871, 2489}, false},
                          {{2844, 2354}, true, {2972, 2421}, false},
                          {{3070, 2315}},
                          {{3202, 1836}},
                          {{3202, 1000}},
                          {{1798, 1000}}};
    faded_chords.d = 125;
    faded_chords.entry = OFF_POLY;
    v.push_back({"grow past two notch arcs whose offsets are chords rounds the tip between them", faded_chords});
    /* An island (listed clockwise) grown by 102 through the polygon
     * offset: a side runs down into a tip and back up along a notch arc
     * whose radius is the distance, so that its offset is its centre. */
    OffCase centre_notch;
    centre_notch.edges = {{{670, -1192}},
                          {{666, -1617}, true, {564, -1616}, false},
                          {{510, -1529}},
                          {{260, -1591}},
                          {{0, -1591}},
                          {{0, -600}},
                          {{670, -600}}};
    centre_notch.d = 102;
    centre_notch.entry = OFF_POLY;
    v.push_back({"grow past a notch arc offset to its centre rounds the tip before it", centre_notch});
    /* An island (listed clockwise) grown by 220 whose top is a tip after a
     * notch arc of radius 290: the arc's offset (radius 70) is too small
     * to start the line, which starts where the side before the arc,
     * mitred past it, meets the tip's next side.  Closing, the chord
     * standing for the arc's offset, prolonged to that start, cut the
     * tip's round by 125 units. */
    OffCase top_tip;
    top_tip.edges = {{{-2314, 2888}},
                     {{-1081, 2699}},
                     {{-549, 2855}, true, {-445, 3126}, false},
                     {{-171, 3222}},
                     {{347, 2887}},
                     {{678, 2828}},
                     {{678, 1000}},
                     {{-2314, 1000}}};
    top_tip.d = 220;
    top_tip.entry = OFF_ISLAND;
    v.push_back({"grow closing at a tip after a faded notch arc rounds the tip", top_tip});
    /* An island (listed clockwise) grown by 156 through the enlarge: a
     * side runs into a notch arc of radius 100, whose offset turns inside
     * out, and that arc into a notch arc of radius 234.  The first arc's
     * end lines cross 5 units from where the side's offset meets the
     * start line; that piece, merged into the side's offset, swung it 4
     * units towards the input, and the next corner prolonged it so. */
    OffCase inside_out_notch;
    inside_out_notch.edges = {{{-2180, -1888}},
                              {{-2330, -1698}, true, {-2422, -1660}, false},
                              {{-2425, -1560}, true, {-2442, -1327}, false},
                              {{-2267, -1172}},
                              {{-2631, -1181}},
                              {{-2600, 0}},
                              {{0, 0}},
                              {{-1500, -2200}}};
    inside_out_notch.d = 156;
    inside_out_notch.entry = OFF_ENLARGE;
    v.push_back({"grow past an inside-out notch arc keeps the side before it on its line", inside_out_notch});
    /* An island (listed clockwise) grown by 101: a bump arc runs into a
     * notch arc of radius 141 over a corner that closes, and the notch
     * into the side at the top, where the line starts, over one that
     * opens.  The notch's offset, of radius 40, is too short to keep and
     * is the last edge; the line closed with a circle bridging the bump's
     * offset to the side's, which passed 12 units inside the notch's
     * offset. */
    OffCase closing_notch_top;
    closing_notch_top.edges = {{{-821, 988}},
                               {{-620, 1126}, true, {-431, 1111}, true},
                               {{-301, 1249}, true, {-308, 1390}, false},
                               {{-167, 1389}},
                               {{48, 1284}},
                               {{200, 1140}},
                               {{200, 0}},
                               {{-900, 0}}};
    closing_notch_top.d = 101;
    closing_notch_top.entry = OFF_ISLAND;
    v.push_back({"grow closing the line past a notch too short to keep keeps its offset", closing_notch_top});
    /* An island (listed clockwise) shrunk by 224 through the enlarge: a
     * notch arc of radius 553 runs into two sides whose offsets cross the
     * arc's 5 units apart.  The piece of the first side's offset between
     * them, merged into the arc's, refitted its centre 3 units off and
     * took the middle of its offset 2.6 units into the material; the cut
     * of a loop merged it once more. */
    OffCase strayed_arc;
    strayed_arc.edges = {{{3818, 257}},
                         {{3826, 0}, true, {3530, 118}, true},
                         {{3284, -84}, true, {3723, -420}, false},
                         {{3700, -973}},
                         {{3583, -1342}},
                         {{2880, -1435}},
                         {{1500, -1435}},
                         {{1500, 800}},
                         {{3818, 800}}};
    strayed_arc.d = -224;
    strayed_arc.entry = OFF_ENLARGE;
    v.push_back({"shrink keeps a notch arc's circle past a short piece of the next offset", strayed_arc});
    /* A hole (listed counter-clockwise) grown by 572 whose top is a sharp
     * tip before an arc of radius 586, whose offset (radius 14) is too
     * short to keep: the line starts on the side after the arc, mitred
     * back across it, and ends with the arc.  Closing, that start lay
     * 1578 units from the arc's end, off the round there, and the join
     * to it cut the tip's round by 237 units. */
    v.push_back({"hole grow closing past a faded arc after a tip rounds the tip",
                 hole({{{3522, 12242}},
                       {{2672, 15008}, true, {2090, 15079}, true},
                       {{1851, 14544}},
                       {{-444, 13940}},
                       {{-444, 11000}},
                       {{3522, 11000}}},
                      -572)});
    /* An island (listed clockwise) grown by 179: a side runs onto a notch
     * arc of radius 288 over a corner all but smooth, and the notch into
     * a second of radius 468 over a tip that opens.  The first notch's
     * offset (radius 109) is too short to keep; the side's offset meets it
     * nowhere, running along its tangent, and the line was joined across
     * the notch, 287 units into the tip's round. */
    OffCase tangent_notch;
    tangent_notch.edges = {{{-2503, 4139}},
                           {{-1921, 4076}, true, {-1904, 4364}, false},
                           {{-1674, 4538}, true, {-1474, 4961}, false},
                           {{-1075, 4716}},
                           {{-573, 4803}},
                           {{-573, 3000}},
                           {{-2503, 3000}}};
    tangent_notch.d = 179;
    tangent_notch.entry = OFF_ISLAND;
    v.push_back({"grow from a side along a faded notch arc's tangent rounds the tip after it", tangent_notch});
    /* A contour (listed clockwise) shrunk by 106 whose top is a narrow
     * spike: a notch arc of radius 343 runs up into its tip and a side of
     * 252 runs down from it, too short for its offset to stay.  The line
     * starts past the tip and closes on the arc's offset, whose end (90
     * units out of the input) the closing bridged to the line's start
     * instead of cutting the arc where it crosses the next side's offset. */
    OffCase spike;
    spike.edges = {{{139, -218}},
                   {{219, 292}},
                   {{615, 155}, true, {435, 447}, false},
                   {{778, 439}},
                   {{906, 222}},
                   {{951, -101}, true, {1358, -114}, false},
                   {{1086, -417}},
                   {{1086, -1500}},
                   {{139, -1500}}};
    spike.d = -106;
    spike.entry = OFF_ENLARGE;
    v.push_back({"shrink closing on an arc into a narrow spike cuts the arc", spike});
    /* A contour (listed clockwise) shrunk by 348, as drawn: the line
     * starts on a side's offset cut short, 7 units past where the offset
     * of the notch arc after that side crosses it.  Joined as it stood,
     * the piece met nothing and the corner was rounded back onto the
     * arc's start, the outline crossing itself. */
    OffCase crossed_start;
    crossed_start.edges = {{{10990, -287}}, {{9866, -1639}}, {{8852, -2100}}, {{9348, -3554}},
                    {{9054, -4247}, true, {8787, -5295}, true}, {{9813, -5637}, true, {9046, -4519}, true},
                    {{8267, -5628}}, {{7620, -6477}}, {{7272, -6865}}, {{6271, -7791}, true, {5801, -8226}, true},
                    {{6172, -8748}, true, {5286, -8392}, true}, {{5175, -9340}, true, {4569, -9518}, true},
                    {{4370, -10117}, true, {3822, -9883}, false}, {{3597, -9331}}, {{3171, -9945}}, {{1904, -9818}},
                    {{737, -9974}}, {{-103, -10983}}, {{-596, -9569}}, {{-1262, -9921}},
                    {{-2433, -9700}, true, {-2920, -9999}, false}, {{-3170, -9485}, true, {-4506, -9238}, true},
                    {{-3952, -10478}}, {{-4717, -8819}, true, {-5151, -8490}, false},
                    {{-5151, -7946}, true, {-5537, -7891}, true}, {{-5866, -8100}}, {{-6159, -6799}}, {{-8195, -7874}},
                    {{-6644, -5917}}, {{-8619, -6792}}, {{-7694, -4848}}, {{-9652, -5321}}, {{-9932, -4804}},
                    {{-9461, -3241}}, {{-9578, -2877}}, {{-9872, -1601}}, {{-11123, -1262}}, {{-9971, -775}},
                    {{-9990, 473}}, {{-9908, 1359}}, {{-8627, 1729}}, {{-9569, 2908}},
                    {{-9262, 3773}, true, {-10007, 4543}, false}, {{-8937, 4488}},
                    {{-8451, 5347}, true, {-8993, 6107}, false}, {{-8648, 6974}}, {{-7229, 6911}}, {{-7046, 7963}},
                    {{-5697, 8219}}, {{-4629, 8865}}, {{-3408, 9402}}, {{-2915, 9567}, true, {-2550, 9701}, true},
                    {{-2472, 10082}}, {{-1649, 9864}, true, {-1126, 10189}, false},
                    {{-544, 9986}, true, {-142, 10274}, false}, {{267, 9997}}, {{1492, 9515}}, {{2367, 9717}},
                    {{3511, 9364}, true, {3469, 9031}, true}, {{3762, 8868}, true, {3287, 8201}, true}, {{4033, 7864}},
                    {{5215, 8533}}, {{5539, 8327}, true, {6279, 8256}, false}, {{6545, 7562}}, {{7456, 6665}},
                    {{7472, 5160}}, {{8537, 5210}}, {{8916, 4530}}, {{10297, 4324}}, {{9500, 3126}}, {{9669, 2555}},
                    {{9760, 2182}}, {{9950, 1007}}, {{9987, 532}, true, {10926, 973}, false},
                    {{11286, 0}, true, {10852, 151}, true}};
    crossed_start.d = -348;
    crossed_start.entry = OFF_ENLARGE;
    v.push_back({"shrink whose start piece lies past the next arc's crossing joins there", crossed_start});
    /* A hole (listed counter-clockwise) grown by 106 whose two notch arcs
     * meet at a tip, their tangents turning by 170 degrees the closing way
     * (the arcs, at most 1.5 units apart, cross again 34 units from the
     * tip).  Their offsets never meet; bridged the short way round the
     * tip, the outline cut away the whole round about it. */
    OffCase arcs_tip;
    arcs_tip.edges = {{{-148, -2462}},
                      {{243, -2454}, true, {432, -2493}, true},
                      {{596, -2393}, true, {754, -2255}, true},
                      {{722, -2048}},
                      {{722, -1200}},
                      {{-148, -1200}}};
    arcs_tip.hole = true;
    arcs_tip.d = -106;
    arcs_tip.entry = OFF_POLY;
    v.push_back({"hole grow rounds the tip where two notch arcs turn past a half turn", arcs_tip});
    /* A hole grown by 110: a notch arc of radius 143 (its offset too short
     * to keep) after an opening corner, the side after it leaving the
     * arc's offset along its tangent, a tenth of a unit off its end.  No
     * crossing was found and the offsets on the two sides were bridged
     * across the round of the opening corner, 93 units deep. */
    OffCase leaves_faded;
    leaves_faded.edges = {{{-2373, 152}},
                          {{-2171, -26}, true, {-2372, -6}, true},
                          {{-2369, -208}, true, {-2470, -309}, true},
                          {{-2347, -382}},
                          {{-2604, -752}},
                          {{-1500, -752}},
                          {{-1500, 152}}};
    leaves_faded.hole = true;
    leaves_faded.d = -110;
    leaves_faded.entry = OFF_POLY;
    v.push_back({"hole grow past a faded notch whose next side leaves it along its tangent", leaves_faded});
    /* An island (listed clockwise) grown by 151: a notch arc whose offset
     * (radius 34) is kept as its chord, then a notch arc whose offset is
     * too short to keep.  The corner between them opens by 64 degrees, but
     * the chord turns off the arc's tangent by half its sweep and read it
     * as closing: the line was bevelled past the second notch, 35 units
     * inside the round about the corner after it. */
    OffCase chord_before;
    chord_before.edges = {{{47, -1985}},
                          {{-335, -1957}, true, {-502, -1877}, false},
                          {{-562, -1702}, true, {-677, -1817}, false},
                          {{-839, -1800}},
                          {{-1055, -1682}},
                          {{-1055, -800}},
                          {{47, -800}}};
    chord_before.d = 151;
    chord_before.entry = OFF_POLY;
    v.push_back({"grow past a notch offset to its chord and a faded notch rounds the corner between", chord_before});
    /* An island (listed clockwise) grown by 1632: a side runs into three
     * notch arcs in a row, of radii 1660, 886 and 5313.  The first one's
     * offset (radius 28) is too short to keep, the second turns inside
     * out, and the tip between them opens.  The line still ended on the
     * side's offset, inside the round about that tip, and was rounded from
     * there about a centre off both the bite's ends, 243 units inside the
     * tip's round. */
    OffCase faded_bite;
    faded_bite.edges = {{{30003, 7364}},
                        {{25018, 1797}, true, {26444, 948}, false},
                        {{25082, 0}, true, {25823, -486}, false},
                        {{25065, -944}, true, {26494, -6061}, false},
                        {{22252, -2862}},
                        {{18000, -2862}},
                        {{18000, 9233}},
                        {{23321, 9233}}};
    faded_bite.d = 1632;
    faded_bite.entry = OFF_ISLAND;
    v.push_back({"grow past a faded notch into a bite rounds the tip between", faded_bite});
    /* An island (listed clockwise) shrunk by 222 through the polygon
     * offset: past a narrow notch, two bump arcs (radii 486 and 347) meet
     * in a crease, whose clipped mitre runs back across the offset of the
     * notch's side and cuts off a small island there.  The mitre's rest
     * past that crossing, a few units long, merged into the side's offset
     * and turned it some 4 units into the margin. */
    OffCase crease;
    crease.edges = {{{1425, -5992}},
                    {{937, -5752}, true, {1091, -6354}, false},
                    {{493, -6185}},
                    {{114, -4985}},
                    {{-849, -6596}, true, {-798, -6113}, true},
                    {{-1090, -5725}, true, {-1074, -5378}, true},
                    {{-1353, -5171}},
                    {{-1836, -5531}},
                    {{-1836, -2000}},
                    {{1425, -2000}}};
    crease.d = -222;
    crease.entry = OFF_POLY;
    v.push_back({"shrink keeps a side's offset cut by a crease's mitre on its line", crease});
    /* An island (listed clockwise) grown by 122: a notch arc of radius
     * 162, whose offset (radius 40) is too short to keep, runs at a sharp
     * tip into a notch arc of radius 90, which the grow turns inside out.
     * Passed over, the first arc's offset left the side before it joined
     * to the crossing of the bite's end lines, across the tip's round. */
    OffCase faded_notch_bite;
    faded_notch_bite.edges = {{{-3092, -1234}},
                        {{-2745, -905}},
                        {{-2634, -554}, true, {-2796, -549}, false},
                        {{-2863, -401}, true, {-2907, -323}, false},
                        {{-2881, -237}, true, {-3348, -92}, false},
                        {{-2890, 79}},
                        {{-2982, 591}},
                        {{-1000, 591}},
                        {{-1000, -1500}},
                        {{-3092, -1500}}};
    faded_notch_bite.d = 122;
    faded_notch_bite.entry = OFF_ISLAND;
    v.push_back({"grow past a faded notch arc into a bite rounds the tip between them", faded_notch_bite});
    /* An island (listed clockwise) shrunk by 278 through the polygon
     * offset: a bump arc of radius 454 runs into a notch arc of radius
     * 508, where the line starts, and the side before the bump, prolonged,
     * cuts the notch's offset.  What is left closes by a bridge tangent to
     * the bump's offset at its start and to the notch's at its end, which
     * the loop closed on a crossing a unit from the bridge's start. */
    OffCase tangent_close;
    tangent_close.edges = {{{280, 3208}},
                           {{1127, 3889}},
                           {{2009, 3516}, true, {2458, 3582}, true},
                           {{2688, 3973}, true, {2903, 3513}, false},
                           {{2584, 3118}},
                           {{3221, 2454}, true, {2671, 1963}, true},
                           {{2960, 1285}},
                           {{2960, 0}},
                           {{280, 0}}};
    tangent_close.d = -278;
    tangent_close.entry = OFF_POLY;
    v.push_back({"shrink closing by a bridge tangent at both ends leaves no empty ring", tangent_close});
    /* A hole (listed counter-clockwise) grown by 112: two bump arcs in a
     * row (radii 122 and 152, offsets of radii 10 and 40, both too short
     * to keep) between two sides, over corners that all open.  The line
     * ended on a mitre leg standing for the first arc's offset, turned off
     * that arc's tangent: read from it, the corner between the arcs
     * closed, nothing was rounded, and the line ran straight across the
     * round of the corner after the second arc, 47 units into it. */
    v.push_back({"hole grow past two faded bump arcs rounds the corners about them",
                 hole({{{2072, 0}},
                       {{2072, 983}},
                       {{1759, 1255}, true, {1802, 1369}, true},
                       {{1680, 1359}, true, {1769, 1482}, true},
                       {{1666, 1593}},
                       {{1312, 1716}},
                       {{0, 1716}},
                       {{0, 0}}},
                      -112)});
    /* An island (listed clockwise) grown by 119: a bump arc runs on
     * smoothly into a notch arc of radius 182 whose offset (radius 63) is
     * too short to keep, before a corner that opens.  The bump's offset
     * ends a unit from where the notch's starts, which counted as no
     * crossing: the round was left out and the next side mitred back
     * across it, 13 units deep. */
    OffCase smooth_notch;
    smooth_notch.edges = {{{-52, -3104}},
                          {{-208, -3097}, true, {-262, -2980}, true},
                          {{-336, -3086}, true, {-417, -3037}, true},
                          {{-509, -3062}, true, {-685, -3110}, false},
                          {{-824, -2993}},
                          {{-1373, -3251}},
                          {{-1373, 0}},
                          {{-52, 0}}};
    smooth_notch.d = 119;
    smooth_notch.entry = OFF_ISLAND;
    v.push_back({"grow from a bump running smoothly into a faded notch rounds the corner after it", smooth_notch});
    /* A hole (listed counter-clockwise) grown by 436 past a bump arc of
     * radius 1493 and a side of 460 between two closing corners: the arc's
     * offset cuts the side's offset past where the next side's does, and
     * the piece left lies behind the next side's line.  Joined at the
     * piece's far end, the next offset was turned 17 units into the
     * margin. */
    v.push_back({"hole grow past a short side after an arc keeps the next side's line",
                 hole({{{2443, -8825}},
                       {{3426, -9808}},
                       {{3645, -6474}},
                       {{6959, -8256}, true, {5563, -7726}, false},
                       {{6436, -6514}},
                       {{6755, -6183}},
                       {{7775, -5625}},
                       {{7848, -4718}},
                       {{8451, -3526}},
                       {{8451, 3000}},
                       {{2443, 3000}}},
                      -436)});
    /* An island (listed clockwise) grown by 158 through the contour
     * enlarge past a notch whose second side (237 units) is spent: its
     * corner leaves the first side's offset ending where the second's
     * ends, then a run-on of the second side's line, whose start lies on
     * the offset circle of the bump arc after it (radius 1753).  Joined at
     * the line's other crossing of that circle, 312 units on, the chord
     * passed 4 units inside the arc's offset. */
    OffCase run_on;
    run_on.edges = {{{-1878, 3361}}, {{-1495, 2970}}, {{-1172, 3668}}, {{-759, 3223}},
                    {{-660, 3438}, true, {991, 2849}, true}, {{-259, 4078}}, {{218, 3844}, true, {285, 3602}, true},
                    {{388, 3831}}, {{742, 3408}}, {{742, 0}}, {{-1878, 0}}};
    run_on.d = 158;
    run_on.entry = OFF_ENLARGE;
    v.push_back({"grow past a spent side before a bump arc keeps the arc's offset", run_on});
    /* An island (listed clockwise) grown by 478: a notch arc of radius
     * 511, whose offset is too short to keep, runs into a side at a corner
     * that opens by a degree and a half.  The leg along the arc's end
     * tangent, started a tenth of a unit beside the side's offset line,
     * missed their crossing four units on, and the corner was clipped
     * from the leg's far end back across the line. */
    OffCase flat_clip;
    flat_clip.edges = {{{-5444, 4316}},
                       {{-3784, 3478}},
                       {{-3282, 5138}, true, {-2951, 5527}, false},
                       {{-2469, 5360}},
                       {{-1984, 6658}},
                       {{-1244, 6835}},
                       {{1000, 6835}},
                       {{1000, 0}},
                       {{-5444, 0}}};
    flat_clip.d = 478;
    flat_clip.entry = OFF_ISLAND;
    v.push_back({"grow past a faded notch arc into an all but flat corner meets the next side", flat_clip});
    /* An island (listed clockwise) grown by 123: the line starts past a
     * notch arc of radius 147, whose offset is too short to keep, and
     * closes at the tip before it.  The side before the tip, mitred there,
     * met the line's start 11 units along the mitre's second leg, and the
     * loop closed by moving the side's end onto that crossing, turning the
     * side 6 units into the margin. */
    OffCase start_leg;
    start_leg.edges = {{{-791, 1334}},
                       {{-496, 1220}},
                       {{-222, 1535}, true, {-157, 1667}, false},
                       {{-70, 1549}},
                       {{251, 1530}, true, {294, 1393}, true},
                       {{389, 1501}},
                       {{1000, 1000}},
                       {{1000, 0}},
                       {{-791, 0}}};
    start_leg.d = 123;
    start_leg.entry = OFF_ISLAND;
    v.push_back({"grow closing on a mitre leg the line's start cuts keeps the side on its line", start_leg});
    /* An island (listed clockwise) grown by 110: a bump arc of radius 848
     * runs into a side at a corner that closes by 4 degrees.  The side's
     * line leaves the arc's offset circle just past that offset's end; its
     * other crossing, 140 units back, was taken, and the chord cut the
     * arc's offset. */
    OffCase far_chord;
    far_chord.edges = {{{-2682, 0}},
                       {{-2682, 275}},
                       {{-2517, 530}, true, {-2563, 863}, false},
                       {{-2228, 886}, true, {-1400, 704}, true},
                       {{-2041, 1259}},
                       {{-1801, 1583}, true, {-1598, 1521}, true},
                       {{-1512, 1715}},
                       {{-1463, 1900}},
                       {{0, 1900}},
                       {{0, 0}}};
    far_chord.d = 110;
    far_chord.entry = OFF_ISLAND;
    v.push_back({"grow past a bump into a slightly closing corner keeps the bump's offset", far_chord});
    /* An island (listed clockwise) grown by 626 past a notch narrower than
     * twice the distance: the far side's offset, mitred at the notch's
     * mouth, cuts the near side's 9 units from the mitre's corner before
     * it.  The piece left, too short to be a record, merged into the side
     * before the corner, turning it 7 units into the round of the corner. */
    OffCase mouth_piece;
    mouth_piece.edges = {{{5000, 3570}}, {{9059, 3570}}, {{11812, 2727}}, {{9737, 0}},
                         {{7363, -139}}, {{9672, -1127}}, {{9286, -2930}}, {{5000, -2930}}};
    mouth_piece.d = 626;
    mouth_piece.entry = OFF_ISLAND;
    v.push_back({"grow across a narrow notch's mouth keeps the side before it on its line", mouth_piece});
    /* An island (listed clockwise) shrunk by 711: two bump arcs (radii
     * 726 and 838) meet in a notch turning by 149 degrees, whose clipped
     * mitre runs 2011 units into the material.  The second arc's offset
     * (radius 127) gave the second leg its direction from its rounded ends,
     * half a degree off the tangent, and the clip's end came 7 units past
     * the corner allowance. */
    OffCase notch_mitre;
    notch_mitre.edges = {{{-7652, 10462}},
                         {{-6102, 11436}, true, {-5378, 11484}, true},
                         {{-4878, 12009}, true, {-4069, 12226}, true},
                         {{-4105, 13063}},
                         {{-3177, 12566}},
                         {{-1243, 12902}},
                         {{-1243, 6000}},
                         {{-7652, 6000}}};
    notch_mitre.d = -711;
    notch_mitre.entry = OFF_ISLAND;
    v.push_back({"shrink's clipped mitre onto a small arc offset keeps the arc's tangent", notch_mitre});
    /* An island (listed clockwise) grown by 100 through the polygon
     * offset: a side runs into a bump arc of radius 687 over a corner
     * closing by 6 degrees.  Its offset crosses the arc's offset circle 5
     * units before the arc's offset starts; prolonged, it met the circle
     * again 160 units on, and that chord cut the arc's offset by 2 units.
     * The second, grown by 111 through the contour enlarge, the same way
     * round: a bump arc of radius 733 runs into a side, the side's offset
     * prolonged back met the arc's 150 units before its end. */
    OffCase grazing;
    grazing.edges = {{{-684, -2360}},
                     {{-1099, -2396}},
                     {{-1442, -2206}, true, {-1169, -1576}, true},
                     {{-1691, -2022}},
                     {{-1789, -1936}},
                     {{-1789, -1000}},
                     {{-684, -1000}}};
    grazing.d = 100;
    grazing.entry = OFF_POLY;
    v.push_back({"grow at a grazing corner before an arc keeps the arc's offset", grazing});
    OffCase grazing_after;
    grazing_after.edges = {{{-1320, -1768}},
                           {{-1595, -1525}, true, {-1150, -943}, true},
                           {{-1807, -1267}},
                           {{-1943, -1047}},
                           {{-2082, -732}},
                           {{-1000, -732}},
                           {{-1000, -1768}}};
    grazing_after.d = 111;
    grazing_after.entry = OFF_ENLARGE;
    v.push_back({"grow at a grazing corner after an arc keeps the arc's offset", grazing_after});
    /* A hole grown by 1,841: a notch arc of radius 3,308 ending in an
     * 18-unit side, under a hundredth of the distance.  Deleted before
     * offsetting, the side moved the arc's end onto the next side's start
     * and its centre, fitted again, 9 units off: the arc's offset ran 11
     * units inside the distance near that end. */
    OffCase short_after_arc;
    short_after_arc.edges = {{{41516, -7929}},
                             {{47155, -4764}, true, {49573, -2507}, true},
                             {{47395, -18}},
                             {{47395, 0}},
                             {{47227, 3996}},
                             {{38000, 3996}},
                             {{38000, -7929}}};
    short_after_arc.hole = true;
    short_after_arc.d = -1841;
    short_after_arc.entry = OFF_POLY;
    v.push_back({"hole grow keeps a notch arc's circle before a short side", short_after_arc});
    /* An island (listed clockwise) grown by 209 through the polygon
     * offset: a side runs at a sharp tip into a notch arc of radius 275,
     * whose offset is too short to keep, and on into a notch arc of radius
     * 1555 at a corner that closes by 2.5 degrees.  The two arcs' offsets
     * cross just before the second one's start, on neither piece: the
     * side was bridged to the second by a circle centred off the tip, 278
     * units into its round. */
    OffCase tip_faded_close;
    tip_faded_close.edges = {{{2000, -6063}},
                             {{1444, -5444}},
                             {{776, -6176}, true, {502, -6157}, false},
                             {{373, -5914}, true, {1159, -7256}, false},
                             {{-267, -6635}},
                             {{-700, -5093}},
                             {{-700, -3000}},
                             {{2000, -3000}}};
    tip_faded_close.d = 209;
    tip_faded_close.entry = OFF_POLY;
    v.push_back({"grow past a tip and a faded notch into a closing corner rounds the tip", tip_faded_close});
    /* A hole (listed counter-clockwise) grown by 287 through the polygon
     * offset: a side runs at a tip into an arc of radius 356, whose offset
     * is too short to keep, and on into an arc of radius 853, where the
     * line starts.  Seeded by the side's offset across the short one, the
     * line's start joined the two offsets straight across the tip's round,
     * 72 units into it. */
    v.push_back({"hole grow starting past a faded arc after a tip rounds the tip",
                 hole({{{3107, 4992}},
                       {{2147, 4511}},
                       {{1802, 5597}, true, {1644, 5916}, true},
                       {{1344, 5724}, true, {1363, 4871}, false},
                       {{515, 4970}},
                       {{-307, 5013}},
                       {{-307, 3000}},
                       {{3107, 3000}}},
                      -287)});
    /* An island (listed clockwise) grown by 260 through the contour
     * enlarge: a notch between two sharp tips, a side on one hand and a
     * notch arc of radius 328 on the other, whose offset (radius 68) is too
     * short to keep.  The side's offset is tangent to that offset near its
     * end, so the slot between them closes to a point, and crosses the
     * round about the second tip by a unit.  Meeting the arc's offset
     * nowhere, the side was bridged to the next side's offset across that
     * round, 291 units into it. */
    OffCase closed_slot;
    closed_slot.edges = {{{-2089, 4030}}, {{-1343, 3241}}, {{-1688, 5061}},
                         {{-1149, 4391}, true, {-1167, 4719}, false}, {{-934, 4951}}, {{-404, 4521}},
                         {{-404, 2000}}, {{-2089, 2000}}};
    closed_slot.d = 260;
    closed_slot.entry = OFF_ENLARGE;
    v.push_back({"grow past a notch whose slot closes to a point rounds the tip after it", closed_slot});
    /* An island (listed clockwise) grown by 190 through the contour
     * enlarge: a notch arc of radius 223, whose offset (radius 33) is too
     * short to keep and so short that it stands as its chord, runs at a
     * sharp tip into a notch arc of radius 124, which the grow turns inside
     * out.  Passed over, the chord left the side before it mitred to the
     * side after the bite, across the tip's round (194 units deep). */
    OffCase chord_bite;
    chord_bite.edges = {{{-3923, -593}}, {{-4677, 80}}, {{-3957, 280}},
                        {{-3600, 654}, true, {-3818, 700}, false}, {{-3860, 919}, true, {-3894, 1038}, false},
                        {{-3805, 1125}}, {{-4450, 1569}}, {{-1500, 1569}}, {{-1500, -593}}};
    chord_bite.d = 190;
    chord_bite.entry = OFF_ENLARGE;
    v.push_back({"grow past a faded notch kept as its chord into a bite rounds the tip between", chord_bite});
    /* A hole (listed counter-clockwise) shrunk by 222: a slit's side runs
     * smoothly into an arc of radius 329 whose offset (radius 107) is too
     * short to keep, before a corner that closes.  The line ended where
     * that offset starts, which counted as no crossing: the side's offset
     * ran on to the next side's line, 119 units outside the hole. */
    v.push_back({"hole shrink past a side running smoothly into a faded arc keeps the arc's offset",
                 hole({{{5537, -1470}},
                       {{5675, -784}, true, {5833, -174}, false},
                       {{6453, -291}},
                       {{5066, -5}},
                       {{5729, 0}, true, {5726, 329}, false},
                       {{5981, 536}},
                       {{5388, 772}},
                       {{5388, 2000}},
                       {{1000, 2000}},
                       {{1000, -1470}}},
                      222)});
    /* An island (listed clockwise) grown by 161: two notch arcs in a row
     * (radii 103 and 109) that the grow turns inside out, meeting at a
     * tip.  The next side's offset starts inside the circle about that tip,
     * just past where it crosses the circle about the row's last end:
     * rounded onto that start about the last end, the outline turned back
     * and passed 9 units inside the tip's round. */
    OffCase bite_row;
    bite_row.edges = {{{-2737, 1935}}, {{-2703, 2712}}, {{-1964, 2717}, true, {-1927, 2813}, false},
                      {{-1824, 2812}, true, {-1757, 2898}, false}, {{-1650, 2918}}, {{-1505, 3412}},
                      {{-892, 2967}}, {{-892, 1935}}};
    bite_row.d = 161;
    v.push_back({"grow past two bites whose next side starts inside the tip's circle rounds the tip", bite_row});
    /* An island grown by 1704 whose offset line, cut by its loops, was left
     * as one segment and a point at its start: the closing join projected
     * onto the point and wrote an internal record (the call then went on
     * through its retries). */
    OffCase point_rest;
    point_rest.edges = {{{30601, -36}}, {{26518, -5343}}, {{25491, -8510}}, {{26475, -15347}}, {{22474, -20769}},
                      {{20282, -22914}}, {{15611, -28367}}, {{13118, -27647}}, {{9961, -28935}}, {{4778, -30226}},
                      {{-1343, -32584}}, {{-4231, -30308}, true, {-5885, -29135}, true}, {{-7865, -29573}},
                      {{-11050, -28537}}, {{-15322, -26489}}, {{-19659, -23452}, true, {-14168, -20246}, true},
                      {{-18197, -15327}}, {{-26133, -15922}}, {{-27726, -12951}}, {{-29868, -6661}},
                      {{-27640, -2693}, true, {-30141, -586}, true}, {{-33387, -990}, true, {-28757, 391}, true},
                      {{-30189, 5005}}, {{-22764, 7637}, true, {-11323, 16401}, true}, {{-25334, 13025}},
                      {{-23840, 19186}}, {{-21578, 21699}}, {{-19505, 23580}}, {{-16697, 23167}}, {{-13520, 29730}},
                      {{-7928, 29557}}, {{-3599, 32684}, true, {-2066, 32067}, false}, {{-1366, 30571}},
                      {{2600, 30491}, true, {5912, 31357}, false}, {{8681, 29344}, true, {13558, 27396}, false},
                      {{10289, 23286}, true, {14330, 22228}, true}, {{16186, 25971}, true, {16779, 24790}, true},
                      {{18095, 24678}, true, {18449, 20891}, true}, {{22251, 21008}}, {{26228, 15765}},
                      {{27799, 12794}}, {{31182, 11292}}, {{29935, 6353}}, {{32811, 0}}};
    point_rest.d = 1704;
    point_rest.entry = OFF_ISLAND;
    v.push_back({"grow whose line is cut down to a segment and a point closes without an internal record", point_rest});
    /* A hole (listed counter-clockwise) grown by 295: two bump arcs in a
     * row (radii 232 and 268) turned inside out, then a side whose offset
     * starts 7 units inside the circle about the tip between them.  The
     * round about the row's end onto that start, a piece of 8 units, was
     * merged into the leg before it and swung it 4 units into that
     * circle. */
    v.push_back({"hole grow past a row of two bites leaves the last tip's circle along the next offset",
                 hole({{{6796, -231}},
                       {{7766, 0}, true, {7915, 178}, true},
                       {{7758, 350}, true, {7968, 516}, true},
                       {{7738, 652}},
                       {{8425, 1913}},
                       {{8399, 2938}},
                       {{6000, 2938}},
                       {{6000, -231}}},
                      -295)});
    /* A hole (listed counter-clockwise) grown by 112: a side runs into an
     * arc of radius 114 at a corner opening by 15 degrees.  The clipped
     * mitre's second leg, 9 units across, merged into the first and swung
     * its end 3 units off the side's offset line onto the arc's offset. */
    v.push_back({"hole grow at a slightly opening corner before an arc keeps the mitre's first leg on its line",
                 hole({{{2831, -817}},
                       {{3287, -540}, true, {3205, -461}, false},
                       {{3306, -408}},
                       {{3321, -256}},
                       {{2500, -256}},
                       {{2500, -817}}},
                      -112)});
    /* A hole (listed counter-clockwise) grown by 1152: a bump arc of
     * radius 1076 turned inside out, then a side where the line starts.
     * Seeded across the bite by the side before it, the line's first
     * segment ran on its offset line back to where the two sides' offset
     * lines cross, 1,300 units past the circle about the bite's second
     * end; the close was joined straight from there, across that round. */
    v.push_back({"hole grow starting right after a bite rounds the bite's ends onto the start",
                 hole({{{5817, 19865}},
                       {{5407, 24507}},
                       {{2716, 24949}, true, {1895, 25644}, true},
                       {{980, 25078}},
                       {{-2890, 23262}, true, {-4014, 23604}, false},
                       {{-4430, 24703}},
                       {{-7042, 24088}},
                       {{-7042, 18000}},
                       {{5817, 18000}}},
                      -1152)});
    /* An island (listed clockwise) grown by 162 through the polygon
     * offset, whose line starts on the offset of a bump arc (radius 419):
     * the edge before it, the line's last, is a notch arc of radius 174
     * whose offset (radius 12) is too short to keep, between two corners
     * that open.  The line rounded the first and kept the offset's chord;
     * the closing, finding no faded edge, joined the chord straight to the
     * first record across the round of the second (10.7 units deep). */
    OffCase last_notch;
    last_notch.edges = {{{-974, 3151}}, {{-775, 3206}}, {{-527, 3256}}, {{44, 3298}, true, {196, 3383}, false},
                        {{337, 3281}, true, {341, 2862}, true}, {{732, 2711}}, {{1042, 3129}}, {{1336, 3016}},
                        {{1336, 1000}}, {{-974, 1000}}};
    last_notch.d = 162;
    last_notch.entry = OFF_POLY;
    v.push_back({"grow closing past a faded notch between opening corners rounds both", last_notch});
    /* A hole (listed counter-clockwise) grown by 180: a bump arc (radius
     * 404), a tip, a 263-unit side whose offset lies inside the bump's
     * offset circle, and a notch arc (radius 292) whose offset is too short
     * to keep, each end at a corner that opens.  The line ended where the
     * side's offset ends, on the bump's offset, and the corner before the
     * notch read as the bump's tangent turns, closing: the bump's offset
     * was mitred onto the next side's, 147 units across the rounds. */
    v.push_back({"hole grow past a side spent inside a bump's offset rounds the faded notch after it",
                 hole({{{-3454, 581}},
                       {{-3499, -132}, true, {-3097, -92}, false},
                       {{-2861, -420}},
                       {{-2872, -683}, true, {-3005, -943}, true},
                       {{-2793, -1143}},
                       {{-3082, -1662}},
                       {{-1000, -1662}},
                       {{-1000, 581}}},
                      -180)});
    /* An island (listed clockwise) grown by 123 through the contour
     * enlarge: a side of 15 units, too short to keep its offset, between
     * a corner that closes and one that opens.  The offset before it
     * enters the round about its far end, a few units deep; cut there only
     * where the samples of the cut piece lay a unit inside the distance,
     * it was mitred with the offset after the short side across that
     * round (3.5 units deep). */
    OffCase short_side;
    short_side.edges = {{{2619, -15}}, {{2291, -281}}, {{1000, -281}}, {{1000, 1000}},
                        {{2897, 1000}}, {{2824, 525}}, {{2619, 0}}};
    short_side.d = 123;
    short_side.entry = OFF_ENLARGE;
    v.push_back({"grow past a short side entering the round of its far end rounds that end", short_side});
    /* An island (listed clockwise) grown by 224: a sharp tip at its top
     * (18 degrees), a notch arc (radius 232) whose offset is too short to
     * keep, and a side at a corner opening by 49 degrees.  The line
     * started on that side, mitred onto the side before the tip across the
     * notch; it then ended a few units short of its start, read as closed
     * by itself, and the tip's round was cut 96 units deep. */
    OffCase tip_start;
    tip_start.edges = {{{-38, -432}},
                       {{453, 207}, true, {672, 130}, false},
                       {{735, -94}},
                       {{1333, -485}},
                       {{1333, -1500}},
                       {{-38, -1500}}};
    tip_start.d = 224;
    tip_start.entry = OFF_POLY;
    v.push_back({"grow closing on a line started past a tip and a faded notch rounds the tip", tip_start});
    /* An island (listed clockwise) grown by 36,136: a step of 6,205 units
     * between a notch arc and a bump arc of radius 103,492.  Cut before
     * offsetting as a sliver on the offset side, the step carried the
     * bump's start back to its own, and the bump's centre, fitted again,
     * moved 5,496 units: its offset ran 16 units inside the distance at
     * the bump's far end. */
    OffCase step_bump;
    step_bump.edges = {{{687039, 48349}, true, {738405, 42738}, false},
                       {{767448, 0}},
                       {{767422, -6205}, true, {783230, -108483}, true},
                       {{886364, -117082}},
                       {{731435, -232332}},
                       {{560000, -232332}},
                       {{560000, 48349}}};
    step_bump.d = 36136;
    step_bump.entry = OFF_ISLAND;
    v.push_back({"grow keeps a wide bump's circle past a step cut before it", step_bump});
    /* A hole (listed counter-clockwise) grown by 153: a side, then an arc
     * of radius 203 whose offset (80 units, longer than the tolerance)
     * lies between two corners that open, as the line's last edge.  Left
     * to the closing as if it had faded, it was joined straight from the
     * round before it to the first record, 59 units across its offset. */
    v.push_back({"hole grow closing past a last arc whose offset is kept joins that offset",
                 hole({
                       {{2121, -372}, true, {2279, -199}, true}, {{2154, 0}}, {{2122, 367}},
                       {{1655, 490}, true, {2715, 940}, true}, {{1565, 997}}, {{1666, 1364}}, {{1519, 1526}},
                       {{1100, 1851}}, {{613, 2065}}, {{446, 2107}, true, {248, 2064}, true}, {{229, 1862}},
                       {{5, 1766}, true, {-186, 1576}, false}, {{-206, 1845}}, {{-599, 1742}}, {{-1198, 1790}},
                       {{-1373, 1659}}, {{-1908, 1405}}, {{-1996, 808}}, {{-2093, 506}},
                       {{-2741, -105}, true, {-2359, -131}, false}, {{-2387, -513}}, {{-2273, -925}},
                       {{-1844, -1113}}, {{-1593, -1449}, true, {-1357, -1393}, false}, {{-1408, -1630}},
                       {{-1241, -1760}}, {{-886, -1963}}, {{-521, -2698}}, {{-133, -2149}}, {{425, -1922}},
                       {{795, -2001}, true, {1080, -2025}, true}, {{1220, -1775}}, {{1896, -1976}}, {{2152, -1666}},
                       {{1774, -815}}, {{2075, -576}}},
                      -153)});
    /* An island (listed clockwise) shrunk by 211 whose top is a bump arc
     * (radius 322) split at its top: the second half's offset (radius
     * 111) is too small to seed the line, whose start joins the side
     * before the bump straight to the first half's offset.  The line's end
     * offsets that side and the second half again and is cut at the start
     * of its first record; what was left, a unit or two beside that
     * record, was kept as a loop of its own and the two made a ring that
     * crosses itself. */
    OffCase split_top;
    split_top.edges = {{{-883, 3744}},
                       {{-64, 3846}},
                       {{224, 3840}, true, {363, 3550}, true},
                       {{557, 3806}},
                       {{1350, 3602}},
                       {{1350, 2000}},
                       {{-883, 2000}}};
    split_top.d = -211;
    split_top.entry = OFF_POLY;
    v.push_back({"shrink past a bump split at its top takes the line's end for its first record", split_top});
    /* A hole (listed counter-clockwise) shrunk by 107, likewise topped by
     * a bump arc (radius 173, offset radius 66) split at its top: the
     * piece left past the cut at the line's first record, closed by a
     * bridge of its own, came out as two slivers beside the hole. */
    v.push_back({"hole shrink past a bump split at its top takes the line's end for its first record",
                 hole({{{465, 2224}},
                       {{193, 2263}, true, {59, 2154}, false},
                       {{-69, 2271}},
                       {{-357, 2243}},
                       {{-1000, 2100}},
                       {{-1000, 1000}},
                       {{465, 1000}}},
                      107)});
    /* An island (listed clockwise) enlarged by 1,090: the outline keeps a
     * hole, so it is cleaned through the engine.  Its corner between a
     * side and a side of 74 units that opens by 3 degrees is rounded by an
     * arc of 58 units rising 0.4 units over its chord; chained as that
     * chord, it met the side before it at a vertex the chaining's
     * simplification dropped, and the side ran on straight 3 units into
     * the round. */
    OffCase opening_round;
    opening_round.edges = {{{24067, -74}, true, {23380, -2660}, false}, {{20803, -1941}}, {{25737, -6170}},
                    {{23032, -6985}}, {{22484, -8586}}, {{24342, -11412}}, {{20570, -12494}}, {{19975, -17733}},
                    {{17784, -20814}}, {{13068, -20211}}, {{10713, -21552}}, {{8934, -22348}},
                    {{6069, -24965}, true, {3321, -27866}, false}, {{2826, -23901}}, {{-419, -27664}},
                    {{-4291, -26958}, true, {-3035, -23763}, true}, {{-5648, -21536}}, {{-7121, -19334}},
                    {{-10141, -19329}}, {{-13445, -19962}, true, {-15055, -20255}, false}, {{-15239, -18629}},
                    {{-17585, -16432}}, {{-20053, -13309}}, {{-21677, -10457}}, {{-20854, -6926}}, {{-23351, -5828}},
                    {{-23787, -3665}}, {{-26022, -1895}}, {{-24014, 1605}},
                    {{-20491, 4703}, true, {-20976, 9937}, true}, {{-26210, 10419}, true, {-21617, 4082}, true},
                    {{-22678, 11836}}, {{-20048, 13317}}, {{-18402, 15511}}, {{-16811, 17224}}, {{-13567, 19879}},
                    {{-10424, 21693}}, {{-8888, 22366}}, {{-7341, 22921}}, {{-3993, 21955}}, {{-1042, 24045}},
                    {{979, 24048}}, {{3465, 27091}, true, {333, 21224}, true}, {{6710, 23113}}, {{9986, 21898}},
                    {{11172, 21317}}, {{14689, 19065}}, {{15661, 18276}}, {{14818, 14779}}, {{19532, 16029}},
                    {{19351, 14310}}, {{20243, 13017}, true, {23098, 13921}, false}, {{20966, 11818}},
                    {{17919, 8905}, true, {19902, 10754}, false}, {{22195, 9308}}, {{23442, 5451}}, {{23994, 1880}},
                    {{24068, 0}}};
    opening_round.d = 1090;
    opening_round.entry = OFF_ENLARGE;
    v.push_back({"enlarge keeping a hole keeps the small round of a corner opening by a few degrees", opening_round});
    /* An island (listed clockwise) enlarged by 274: the outline keeps a
     * hole, so it is cleaned through the engine.  A corner of the island
     * opening by 3 degrees is mitred, and the mitre's second leg runs 62
     * units to the closing corner after it.  The chaining's simplification
     * dropped the mitre's vertex (the directions differ by less than 5
     * units over the leg), the chord 3 units inside the round of the
     * input's corner. */
    OffCase short_second_leg;
    short_second_leg.edges = {{{6954, -221}}, {{7633, -583}, true, {6878, -288}, true}, {{6870, -1099}},
                             {{6721, -1798}}, {{6363, -2813}}, {{5926, -3645}, true, {6100, -4009}, false},
                             {{5697, -3993}, true, {5518, -4097}, true}, {{5471, -4299}},
                             {{5184, -4640}, true, {5125, -4926}, false}, {{4842, -4996}, true, {4053, -4546}, true},
                             {{4410, -5381}}, {{3618, -5943}}, {{2855, -6345}}, {{2141, -6620}}, {{1620, -6766}},
                             {{1034, -6880}, true, {757, -6285}, true}, {{632, -6929}, true, {267, -6537}, false},
                             {{288, -6002}}, {{-104, -6957}}, {{-981, -6888}}, {{-1765, -6373}}, {{-2801, -7251}},
                             {{-3401, -6070}}, {{-3792, -5833}}, {{-4271, -5891}, true, {-5014, -5780}, false},
                             {{-4349, -5431}, true, {-3787, -4394}, true}, {{-4732, -5100}},
                             {{-4957, -4882}, true, {-5318, -4804}, false}, {{-5359, -4437}}, {{-5324, -3906}},
                             {{-6824, -3960}}, {{-6239, -3079}, true, {-6624, -2929}, false},
                             {{-6476, -2543}, true, {-7265, -2216}, false},
                             {{-6793, -1504}, true, {-6493, -1273}, true},
                             {{-6858, -1173}, true, {-8563, -1021}, false}, {{-6941, -474}}, {{-6957, 82}},
                             {{-6922, 703}}, {{-6810, 1424}}, {{-6740, 1727}}, {{-6610, 2171}}, {{-6206, 3145}},
                             {{-5217, 3767}}, {{-4526, 4038}}, {{-5152, 5712}, true, {-4565, 6857}, false},
                             {{-3955, 5724}}, {{-3477, 6026}, true, {-1537, 5844}, true}, {{-3074, 7042}},
                             {{-2102, 7563}}, {{-1263, 7361}}, {{-688, 6923}}, {{-66, 5955}}, {{962, 6891}},
                             {{1836, 6711}}, {{2416, 6524}}, {{2559, 5967}}, {{3369, 5639}},
                             {{4274, 5490}, true, {5301, 5912}, false}, {{4994, 4845}, true, {5567, 4622}, false},
                             {{5680, 4018}}, {{6188, 3179}}, {{6412, 2700}}, {{7498, 2266}}, {{6793, 1501}},
                             {{6935, 552}}, {{6957, 0}}};
    short_second_leg.d = 274;
    short_second_leg.entry = OFF_ENLARGE;
    v.push_back({"enlarge keeping a hole keeps a mitre whose second leg is short", short_second_leg});
    /* The same with the short leg first: enlarged by 13,607, a notch arc's
     * offset ends in a mitre's first leg of 173 units along the arc's
     * tangent, and the next side's offset turns from it by 1.2 degrees. */
    OffCase short_first_leg;
    short_first_leg.edges = {{{353099, -21900}}, {{427521, -79211}, true, {384323, -45376}, true}, {{338757, -75948}},
                            {{372457, -134072}}, {{362028, -160109}},
                            {{313997, -153329}, true, {346162, -153876}, false}, {{349500, -185872}},
                            {{336646, -208252}, true, {300277, -246436}, true}, {{350907, -261178}},
                            {{283723, -276044}, true, {295461, -304412}, false},
                            {{275346, -327605}, true, {265817, -299012}, true}, {{240098, -314725}},
                            {{223712, -326576}, true, {221542, -344665}, false}, {{204185, -339128}},
                            {{190299, -379436}}, {{153948, -364691}},
                            {{105343, -381578}, true, {98720, -392148}, false},
                            {{87882, -385974}, true, {57947, -368547}, true}, {{34803, -394319}}, {{10621, -434182}},
                            {{-3883, -356954}}, {{-27204, -394916}}, {{-56761, -391762}}, {{-108742, -380623}},
                            {{-149312, -366613}}, {{-162153, -361117}}, {{-188280, -348209}}, {{-208485, -336501}},
                            {{-241140, -313928}}, {{-259504, -272169}}, {{-303145, -254563}}, {{-324477, -226747}},
                            {{-338334, -205497}}, {{-357563, -169847}}, {{-375048, -126642}}, {{-351038, -86446}},
                            {{-423478, -49655}}, {{-395772, -7955}},
                            {{-393486, 43218}, true, {-410738, 69445}, false}, {{-385823, 88542}},
                            {{-371032, 137966}}, {{-356940, 171152}, true, {-336049, 182327}, true},
                            {{-338069, 205933}}, {{-317086, 236971}}, {{-298796, 259654}}, {{-244323, 263789}},
                            {{-258494, 299800}}, {{-202120, 275695}}, {{-213622, 333264}}, {{-203574, 396894}},
                            {{-133638, 322479}}, {{-129065, 345573}}, {{-94307, 384455}}, {{-45376, 393243}},
                            {{229, 395852}, true, {29130, 393300}, true}, {{36132, 421456}},
                            {{86719, 386237}, true, {121069, 367525}, false}, {{113111, 329227}},
                            {{158417, 362771}, true, {110200, 318308}, true}, {{175526, 324172}}, {{232016, 320730}},
                            {{259760, 275965}}, {{301794, 256162}}, {{295798, 198125}}, {{347968, 188725}},
                            {{331799, 125624}}, {{384079, 95827}}, {{392623, 50460}}, {{372086, 22707}},
                            {{395852, 0}}};
    short_first_leg.d = 13607;
    short_first_leg.entry = OFF_ENLARGE;
    v.push_back({"enlarge keeping a hole keeps a mitre whose first leg along an arc's tangent is short", short_first_leg});
    /* An island (listed clockwise) shrunk by 144: a bump arc of radius
     * 616 runs into a bump of radius 91, turned inside out, which meets
     * the next side at an inward corner.  The bump arc's offset ends
     * on the circle about the small bump's first end 12 units past where
     * that circle crosses the circle about its second end; the round back
     * to that crossing retraced the arc's offset and the round about the
     * second end crossed it there. */
    OffCase shrink_past_bite_top;
    shrink_past_bite_top.edges = {{{-2985, 490}, true, {-2077, -35}, true},
                                  {{-2506, 922}, true, {-2118, 1400}, true},
                                  {{-2727, 1309}, true, {-2646, 1350}, true},
                                  {{-2661, 1439}},
                                  {{-2690, 1731}},
                                  {{-2664, 2324}},
                                  {{-1000, 2324}},
                                  {{-1000, 490}}};
    shrink_past_bite_top.d = -144;
    shrink_past_bite_top.entry = OFF_POLY;
    v.push_back({"shrink whose arc offset runs past the crossing of a bite's end circles cuts it there",
                 shrink_past_bite_top});
    /* A hole (listed counter-clockwise) grown by 821: a side runs into a
     * notch arc of radius 876, whose offset (radius 55) is shorter than
     * the tolerance and stands as its chord, then into a wide arc, both
     * corners closing.  The small circle of the notch's offset cuts the
     * crossing of the side's offset with the wide arc's; joined there,
     * past the notch, the outline left out material within the distance
     * of the notch (5 units deep). */
    v.push_back({"hole grow past a notch whose small offset cuts the crossing of its neighbours keeps the notch",
                 hole({{{21616, 10476}},
                       {{18118, 10311}, true, {18296, 11169}, true},
                       {{17452, 11402}, true, {16078, 12106}, false},
                       {{15781, 13621}},
                       {{14085, 15369}},
                       {{12000, 6000}},
                       {{22000, 6000}}},
                      -821)});
    /* An island (listed clockwise) grown by 153: a side closes by 8
     * degrees into a notch arc of radius 155, whose offset keeps a radius
     * of 2, ending at a tip that opens by 110 degrees onto the side whose
     * offset starts highest.  The line started there, seeded by the first
     * side's offset joined straight across the notch and the tip's round
     * (71 units deep), which passed the check of a result's distance. */
    OffCase seeded_across;
    seeded_across.edges = {{{-576, 3263}}, {{-379, 3292}}, {{-175, 3140}, true, {-97, 3274}, false},
                           {{53, 3313}},   {{579, 3262}},  {{579, 2500}},
                           {{-576, 2500}}};
    seeded_across.d = 153;
    seeded_across.entry = OFF_ENLARGE;
    v.push_back({"grow started past a faded notch after a tip rounds the tip", seeded_across});
    /* An island (listed clockwise) grown by 19,884: a notch arc of radius
     * 19,944 (its offset keeps a radius of 60) meets a notch arc of radius
     * 64,909 at a tip turning by 165 degrees, where the line closes.  The
     * circle fitted to the two offsets' ends and normals, centred 80,000
     * below the tip, passed 14,857 inside the tip's round. */
    OffCase tip_closing;
    tip_closing.edges = {{{-83101, 416147}},
                         {{-26986, 436963}, true, {-9235, 446055}, false},
                         {{9893, 440407}, true, {74771, 438406}, false},
                         {{39083, 384188}},
                         {{56077, 323989}},
                         {{56077, 200000}},
                         {{-83101, 200000}}};
    tip_closing.d = 19884;
    tip_closing.entry = OFF_ENLARGE;
    v.push_back({"grow closing at a tip between two notch arcs rounds the tip", tip_closing});
    /* An island (listed clockwise) grown by 294: a side runs into a bite
     * arc of radius 167, then a 6-unit side too short to keep, then a
     * long side.  The bite leaves a piece that runs out from the first
     * side's offset and back across the long side's; joined to that piece,
     * the long side's offset started 6 units past its crossing with the
     * first side's, leaving a notch 2 units deep in its band. */
    OffCase bite_then_short_side;
    bite_then_short_side.edges = {{{7602, 1678}},  {{7743, 801}}, {{7779, 294}, true, {7862, 149}, false},
                                  {{7785, 0}},     {{7785, -6}},  {{8565, -585}},
                                  {{7660, -1386}}, {{6000, -1386}}, {{6000, 2836}},
                                  {{8379, 2836}}};
    bite_then_short_side.d = 294;
    bite_then_short_side.entry = OFF_POLY;
    v.push_back({"grow past a bite and a short side joins the next side where it crosses the side before",
                 bite_then_short_side});
    /* An island (listed clockwise) grown by 1091: a side runs into a
     * notch arc of radius 1053, turned inside out, then a side of 957 and
     * a second side.  The first of those sides' offsets starts where the
     * circles about the notch's ends cross inside the island and runs
     * within the circle about its first end: joined straight to the offset
     * before the notch, the outline cut a chord off that round (234 units
     * deep). */
    OffCase spent_in_bite_round;
    spent_in_bite_round.edges = {{{21265, 8808}}, {{22443, 5111}}, {{20656, 1412}, true, {20454, 378}, false},
                                 {{19471, 0}},    {{20420, -125}}, {{22910, -2221}},
                                 {{15000, -4000}}, {{15000, 8808}}};
    spent_in_bite_round.d = 1091;
    spent_in_bite_round.entry = OFF_ISLAND;
    v.push_back({"grow past a bite whose next side's offset lies within the round of its first end keeps the round",
                 spent_in_bite_round});
    /* A hole (listed counter-clockwise) shrunk by 515 round bumps and
     * notches one to four times that size: the join closing the line cut
     * it down to one segment, which was stored as a loop and refused, with
     * an error record, as a polygon of one edge. */
    v.push_back({"hole shrink whose closing join leaves one segment stores no loop of it",
                 hole({
        {{11006, -305}}, {{9309, 0}}, {{10949, 1158}}, {{12513, 3724}, true, {12714, 4166}, true}, {{12290, 4404}},
        {{10071, 4449}, true, {10087, 5487}, true}, {{9207, 6037}}, {{8034, 7528}}, {{7134, 8386}}, {{6016, 9221}},
        {{5351, 9622}}, {{4175, 10188}}, {{3154, 10549}}, {{1304, 10933}, true, {2230, 12015}, true},
        {{845, 12348}, true, {272, 12154}, false}, {{-138, 12599}}, {{-1102, 10955}, true, {-1876, 11242}, true},
        {{-2514, 10719}}, {{-3492, 8629}}, {{-5959, 10419}}, {{-7351, 10298}},
        {{-7387, 7379}, true, {-8674, 7615}, true}, {{-8996, 6347}}, {{-8847, 4683}, true, {-9317, 3794}, false},
        {{-10321, 3835}}, {{-10662, 2748}, true, {-11088, 2246}, true}, {{-10890, 1619}}, {{-10128, 112}},
        {{-11001, -441}}, {{-12746, -1285}}, {{-9871, -2658}}, {{-10344, -3771}}, {{-9459, -4242}}, {{-7935, -4961}},
        {{-8075, -5979}}, {{-8607, -8312}, true, {-7920, -8590}, true}, {{-7241, -8294}}, {{-6566, -8838}},
        {{-5678, -10556}, true, {-5097, -10067}, false}, {{-4931, -10808}}, {{-4057, -10235}},
        {{-2632, -10691}, true, {3, -11111}, false}, {{-2046, -12820}}, {{156, -11009}}, {{1549, -10900}},
        {{2625, -11641}}, {{3256, -10517}, true, {1913, -9131}, false}, {{3682, -8360}}, {{7076, -10496}},
        {{6565, -6879}, true, {5747, -10293}, true}, {{7981, -7585}}, {{9003, -6338}, true, {8880, -5311}, false},
        {{9843, -4933}}, {{10361, -3724}}, {{10634, -2854}}, {{10959, -1054}}},
                      515)});
    /* An island (listed clockwise) grown by 153: a bump arc runs on into a
     * notch arc of radius 234 (the corner between them closing by one
     * degree), whose offset (radius 81) is too short to keep, before a tip
     * that opens.  The bump's offset ends 2.2 units from where the notch's
     * starts and their crossing was missed: the tip's corner was bridged by
     * a circle fitted to the bump offset's end and the next side's start,
     * which cut the notch's offset and the tip's round, 195 units deep. */
    OffCase notch_two_units_on;
    notch_two_units_on.edges = {{{48, 170}, true, {-640, -542}, true},
                                {{287, -194}, true, {505, -108}, false},
                                {{665, -280}},
                                {{585, -797}},
                                {{-4000, -797}},
                                {{-4000, 3000}},
                                {{48, 3000}}};
    notch_two_units_on.d = 153;
    notch_two_units_on.entry = OFF_ISLAND;
    v.push_back({"grow from a bump into a faded notch whose offset starts two units on rounds the tip after it",
                 notch_two_units_on});
    /* An island (listed clockwise) grown by 103: a side turns by 15
     * degrees into a notch arc of radius 138 (offset radius 35, too short
     * to keep), which turns on into a side going back up.  The corner
     * before the notch is mitred onto the start of the notch's offset by
     * a second leg of 9 units; merged into the side's offset as a record
     * too short to stand, it swung that offset's end 4 units towards the
     * corner's vertex. */
    OffCase leg_onto_small_notch;
    leg_onto_small_notch.edges = {{{-791, -2077}},
                                  {{-972, -1999}},
                                  {{-1245, -1842}, true, {-1343, -1939}, false},
                                  {{-1476, -1902}},
                                  {{-1551, -1810}},
                                  {{-1627, -1514}},
                                  {{-1627, -1000}},
                                  {{-791, -1000}}};
    leg_onto_small_notch.d = 103;
    leg_onto_small_notch.entry = OFF_POLY;
    v.push_back({"grow keeps the short second leg of a mitre onto a small notch offset apart from the side",
                 leg_onto_small_notch});
    /* An island (listed clockwise) shrunk by 150: a spike between a bump
     * arc of radius 830 and a side, 300 wide at its neck.  The shrink
     * closes the neck and leaves a lens 46 wide and 480 long between the
     * two sides' offsets, which was dropped as a thin loop (the spike lost
     * 602 units deep). */
    OffCase spike_shrink;
    spike_shrink.edges = {{{-177, -2798}}, {{-384, -3112}}, {{-691, -2580}, true, {-1497, -2779}, true},
                          {{-1133, -3525}}, {{-944, -2418}}, {{-1577, -2710}}, {{-1577, 0}}, {{-177, 0}}};
    spike_shrink.d = -150;
    spike_shrink.entry = OFF_ENLARGE;
    v.push_back({"shrink keeps the lens of a spike whose neck it closes", spike_shrink});
    /* An island (listed clockwise) grown by 170: a bump arc, a side of 5
     * units too short to keep, then a notch arc of radius 321 whose offset
     * (151) just touches the round about the side's end.  The bump's
     * offset runs into that round, which cut off the loop beyond: the rest
     * of the round, 66 units long, was replaced by its chord (3.3 units
     * inside the round). */
    OffCase round_rest;
    round_rest.edges = {{{1999, 564}},
                        {{2065, 218}, true, {1663, 87}, true},
                        {{2077, 0}},
                        {{2077, -5}, true, {2363, -151}, false},
                        {{2061, -259}},
                        {{1896, -846}},
                        {{0, -846}},
                        {{0, 564}}};
    round_rest.d = 170;
    round_rest.entry = OFF_ISLAND;
    v.push_back({"grow keeps the rest of a round cut by the offset before it on its circle", round_rest});
    /* A hole (listed counter-clockwise) grown by 3,445 whose side
     * carries a knob of radius 3,371 (an arc the offset turns inside out)
     * between two sides.  The next side's offset starts on the circle
     * about the knob's last end, beyond the one about its first end, and
     * ends inside that circle: it leaves it only along the mitre onto the
     * side after.  Joined straight to the offset before the knob, it left
     * a V of material standing inside the knob's round, 1,549 units
     * deep. */
    v.push_back({"hole grow past a knob whose next side's offset ends inside the round of its first end",
                 hole({
        {{56551, -1440}}, {{61400, 0}}, {{67225, 10682}}, {{59811, 13879}}, {{50241, 17862}}, {{45035, 27631}},
        {{45722, 40981}, true, {47706, 50343}, true}, {{38464, 47859}, true, {36252, 53854}, true},
        {{29865, 53648}}, {{31613, 65748}, true, {39186, 48069}, false}, {{20485, 52560}}, {{18074, 65421}},
        {{11295, 60352}}, {{6569, 61048}}, {{1657, 67250}}, {{-9471, 60665}}, {{-21922, 57353}},
        {{-25334, 55930}}, {{-34825, 63649}}, {{-41959, 56409}}, {{-33373, 36421}, true, {-41293, 56690}, true},
        {{-49382, 36488}}, {{-51537, 33376}}, {{-53732, 29713}, true, {-56134, 28272}, true}, {{-55862, 25485}},
        {{-51967, 17033}}, {{-53676, 13828}, true, {-53123, 10856}, true},
        {{-50299, 9778}, true, {-67323, 15029}, true}, {{-75124, -987}}, {{-60484, -10568}}, {{-58190, -19594}},
        {{-63114, -31346}, true, {-58467, -39699}, true}, {{-51984, -32675}}, {{-49143, -36810}},
        {{-52382, -49053}}, {{-41560, -45197}, true, {-34789, -49006}, true},
        {{-27617, -46018}, true, {-23433, -48019}, false}, {{-23100, -52645}}, {{-16608, -59111}},
        {{-11349, -60342}, true, {-6677, -55810}, false}, {{-3206, -61316}}, {{8218, -50212}},
        {{19734, -53239}, true, {18138, -62124}, true}, {{24888, -56130}, true, {27531, -56105}, true},
        {{29168, -54030}}, {{35001, -50447}}, {{40121, -46479}}, {{48956, -37059}}, {{54545, -28192}},
        {{67597, -18224}}, {{60522, -10350}}, {{61157, -5465}, true, {59787, -2385}, true}},
                      -3445)});
    /* A hole (listed counter-clockwise) shrunk by 6,301 where a side, a
     * bump arc of radius 9,318 and the next side have offsets passing
     * within 8 units of one point: the arc's offset is left as a piece of
     * 8 units between the crossings of its circle with the two sides'
     * offset lines.  Merged into the side before it, that side's 60,000
     * units swung their end onto the piece's, 9.7 units off its offset
     * line into the hole's erosion. */
    v.push_back({"hole shrink where three offsets nearly meet keeps the side before the arc on its line",
                 hole({
        {{139862, -1794}}, {{139873, 0}}, {{139517, 9983}}, {{117886, 15938}, true, {120313, 31322}, false},
        {{135589, 34352}}, {{132046, 46134}}, {{116276, 51942}, true, {155988, 44179}, true}, {{122690, 67169}},
        {{101297, 74347}}, {{106029, 91227}, true, {105390, 95818}, true}, {{100880, 96890}}, {{88971, 107929}},
        {{80982, 114046}}, {{74375, 118460}, true, {50221, 124532}, false}, {{62593, 146147}},
        {{41577, 120850}}, {{22315, 138082}}, {{8334, 122535}}, {{-1959, 139860}}, {{-10390, 139487}},
        {{-21828, 138160}}, {{-36343, 135069}, true, {-52170, 113103}, false}, {{-56523, 139825}},
        {{-58252, 115950}}, {{-63290, 110729}}, {{-75589, 117689}},
        {{-93834, 103729}, true, {-104510, 105317}, true}, {{-112640, 98217}},
        {{-123933, 79081}, true, {-110855, 74816}, false}, {{-122506, 67503}, true, {-113397, 55482}, false},
        {{-124859, 45679}, true, {-126273, 32557}, false}, {{-137506, 25627}}, {{-139576, 9115}},
        {{-155509, -15545}}, {{-136584, -30155}, true, {-172367, -13936}, true}, {{-151705, -47351}},
        {{-141843, -72171}}, {{-115250, -79258}}, {{-105853, -91431}},
        {{-94725, -102916}, true, {-98148, -122468}, true}, {{-79812, -114867}}, {{-65508, -123585}},
        {{-49934, -130657}, true, {-44062, -111305}, false}, {{-24614, -116849}},
        {{-6267, -159606}, true, {-2977, -150888}, false}, {{2730, -158254}}, {{13708, -139200}},
        {{24402, -149399}}, {{29467, -136734}}, {{56586, -143321}},
        {{65241, -123726}, true, {79617, -125078}, true}, {{84477, -111481}, true, {96499, -106349}, true},
        {{91874, -94123}}, {{112388, -83267}}, {{138034, -87884}},
        {{127885, -56656}, true, {161306, -58322}, true}, {{134547, -38230}}, {{155625, -27868}},
        {{138715, -17960}}},
                      6301)});
    /* An island (listed clockwise) grown by 242: a side, two notch arcs of
     * radii 240 and 187 in a row, both turned inside out, then a side of
     * 13 units, too short to keep its offset, and a long side.  Past the
     * row, the outline was joined straight from where the circles about
     * the first arc's ends cross to the long side's offset, cutting the
     * rounds about the second arc's ends (70 units deep). */
    OffCase row_then_short_side;
    row_then_short_side.edges = {{{2341, 1270}},
                                 {{3067, 640}, true, {3276, 521}, false},
                                 {{3114, 343}, true, {3198, 176}, false},
                                 {{3133, 0}},
                                 {{3133, -13}},
                                 {{2528, -679}},
                                 {{1500, -679}},
                                 {{1500, 1270}}};
    row_then_short_side.d = 242;
    row_then_short_side.entry = OFF_POLY;
    v.push_back({"grow past a row of bites and a short side rounds the row's last end", row_then_short_side});
    /* An island (listed clockwise) grown by 478: a bite (a notch arc of
     * radius 461) rounded onto the next side's offset, then a tip of 150
     * degrees before a notch arc whose offset (radius 28) is too short to
     * keep.  That arc was taken as one of several passed over since a kept
     * edge, and the side after it was mitred to the side before the tip,
     * 65 units inside the tip's round. */
    OffCase bite_then_tip;
    bite_then_tip.edges = {{{-4555, -12552}},
                           {{-5690, -12080}, true, {-6103, -12284}, false},
                           {{-6190, -11831}},
                           {{-7284, -12049}, true, {-7533, -11608}, false},
                           {{-7386, -11124}},
                           {{-7604, -9940}},
                           {{-4000, -9940}},
                           {{-4000, -12552}}};
    bite_then_tip.d = 478;
    bite_then_tip.entry = OFF_POLY;
    v.push_back({"grow past a bite rounded onto the next side keeps the round of a tip after it", bite_then_tip});
    /* A hole (listed counter-clockwise) shrunk by 198 whose top is a bump
     * arc (radius 585) split at its top, after a side it meets at a
     * corner that closes on the shrink: the first half's offset is too
     * small to seed the line, whose start joins the side before straight
     * to the second half's offset.  The line's end offsets that side and
     * the first half again and is cut at the start of its first record;
     * the pieces left, which took that record's place in the loop, hold
     * the side's offset past its crossing with the first half's and a
     * reversed round between them, and the ring crossed itself there. */
    v.push_back({"hole shrink past a bump split at its top closes the retraced start where the side crosses it",
                 hole({
        {{3749, -432}}, {{3774, 0}}, {{3748, 437}}, {{3663, 906}}, {{3560, 1251}}, {{4125, 1738}}, {{3316, 1803}},
        {{2668, 1708}, true, {981, 2296}, false}, {{2743, 2592}}, {{2687, 3100}}, {{1972, 3218}}, {{1784, 4025}},
        {{1245, 3563}}, {{571, 4055}, true, {423, 3489}, false}, {{-156, 3407}, true, {-697, 3048}, false},
        {{-786, 3691}}, {{-1120, 3604}}, {{-1923, 3552}}, {{-2510, 3489}}, {{-1935, 2281}}, {{-2843, 2482}},
        {{-3029, 2250}}, {{-3216, 1974}, true, {-2727, 1625}, false}, {{-2868, 1040}}, {{-3340, 678}},
        {{-3533, 148}}, {{-3217, -129}, true, {-3176, -660}, false}, {{-3684, -819}}, {{-3594, -1151}},
        {{-2901, -1658}}, {{-3808, -2477}}, {{-2686, -2651}}, {{-2389, -2643}}, {{-2136, -3111}}, {{-1963, -3223}},
        {{-1661, -3389}}, {{-1156, -3003}}, {{-768, -3695}}, {{4, -3191}}, {{455, -3746}}, {{1111, -4351}},
        {{1039, -3217}, true, {1352, -3531}, true}, {{1753, -3342}, true, {1971, -3707}, true}, {{2384, -3608}},
        {{2355, -2949}}, {{2747, -2588}}, {{2492, -1917}}, {{2986, -1520}}, {{3090, -1032}}},
                      198)});
    /* An island (listed clockwise) shrunk by 113 through the contour
     * enlarge: a side runs into a bump arc of radius 143 whose offset
     * (radius 30) is too short to keep, at a corner that closes, and the
     * corner after the bump opens.  The side's offset ran on past the
     * bump's offset to its own end, 55 units from the bump, and a step
     * went from there to the offset's end: the engine's own test of the
     * loop found it too near the input and dropped the whole outline, and
     * the retry with a distance of 102 cut the margin by 11 everywhere. */
    OffCase side_past_small_bump;
    side_past_small_bump.edges = {
        {{2700, -128}}, {{3132, -573}}, {{2872, -808}}, {{2789, -1060}}, {{2662, -1347}, true, {2848, -1547}, false},
        {{2579, -1499}}, {{2334, -1858}}, {{2051, -1943}}, {{1931, -2275}},
        {{1863, -2604}, true, {1770, -2495}, true}, {{1627, -2501}}, {{1417, -2626}}, {{1101, -2773}},
        {{702, -2900}}, {{422, -2954}}, {{142, -3305}}, {{-261, -2758}}, {{-639, -3351}}, {{-705, -2899}},
        {{-826, -2729}}, {{-1186, -2738}}, {{-1581, -2530}}, {{-1845, -2345}}, {{-2035, -2182}}, {{-2206, -2009}},
        {{-2660, -2085}}, {{-2096, -1484}}, {{-2579, -1500}, true, {-3022, -1468}, false}, {{-2773, -1101}},
        {{-2879, -784}}, {{-2934, -540}}, {{-2965, -333}}, {{-2659, -175}}, {{-2983, 39}}, {{-2971, 270}},
        {{-2910, 657}}, {{-2797, 1038}}, {{-2739, 1182}}, {{-2596, 1471}}, {{-2372, 1810}}, {{-1980, 1939}},
        {{-1988, 2225}}, {{-1636, 2283}}, {{-1534, 2691}}, {{-1304, 2684}, true, {-934, 2802}, false},
        {{-782, 2445}}, {{-742, 3318}}, {{-480, 3334}, true, {-293, 3200}, false}, {{-284, 2970}}, {{-139, 3211}},
        {{1, 2984}}, {{375, 2960}}, {{720, 2895}}, {{1212, 2990}}, {{1423, 2622}},
        {{1645, 2489}, true, {1963, 2784}, false}, {{1791, 2386}}, {{1977, 2234}}, {{2153, 2066}}, {{2388, 1789}},
        {{2238, 1259}}, {{2430, 1020}, true, {2787, 1097}, false}, {{2889, 747}}, {{2665, 392}},
        {{2984, 0}, true, {3030, -482}, false}};
    side_past_small_bump.d = -113;
    side_past_small_bump.entry = OFF_ENLARGE;
    v.push_back({"shrink of a side past a bump whose offset is too short ends the side where it meets that offset",
                 side_past_small_bump});
    /* An island (listed clockwise) grown by 253: a bite arc of radius 240
     * (turned inside out), a side of 854 down to a tip of 17 degrees, and
     * a notch arc of radius 318 whose offset keeps a radius of 65, too
     * short to keep, before the next side.  The round about the bite's
     * ends took the side after it, and the notch arc then read as one of
     * several edges passed over: the two sides' offsets were joined where
     * they cross, a chord across the tip's round (459 units deep). */
    OffCase bite_then_notch_tip;
    bite_then_notch_tip.edges = {{{5386, -747}, true, {5289, -1208}, false},
                           {{4829, -1313}, true, {4926, -1533}, false},
                           {{4721, -1658}},
                           {{4895, -2494}, true, {4616, -2646}, false},
                           {{4325, -2517}},
                           {{3984, -3028}},
                           {{2000, -3028}},
                           {{2000, -747}}};
    bite_then_notch_tip.d = 253;
    bite_then_notch_tip.entry = OFF_POLY;
    v.push_back({"grow past a bite keeps the round of a tip before a faded notch", bite_then_notch_tip});
    /* An island (listed clockwise) grown by 212: a bump arc of radius 277,
     * a side of 61 (its offset too short to keep) and a long side.  The
     * bump's offset crosses the round about the short side's end, which
     * the line cuts there; the 93 units of the round left were within the
     * tolerance and became their chord, 5 units inside the round. */
    OffCase round_cut_short;
    round_cut_short.edges = {{{4681, 943}}, {{4759, 384}, true, {4567, 184}, true}, {{4775, 0}}, {{4774, -61}},
                             {{4480, -609}}, {{3500, -609}}, {{3500, 943}}};
    round_cut_short.d = 212;
    round_cut_short.entry = OFF_ISLAND;
    v.push_back({"grow keeps the rest of a round cut short by a loop on its circle", round_cut_short});
    /* An island (listed clockwise) grown by 134: a side runs into a notch
     * arc of radius 126 (turned inside out), then a sharp tip and a notch
     * arc of radius 350 whose offset the line starts on, prolonged back
     * along its tangent.  Closing past the small notch, the outline was
     * joined from where the circles about its ends cross straight to that
     * prolonged start, 6 units inside the round of the tip. */
    OffCase bite_closing_on_leg;
    bite_closing_on_leg.edges = {{{-431, 2351}},
                                 {{24, 2390}, true, {133, 2454}, false},
                                 {{235, 2379}, true, {502, 2606}, false},
                                 {{666, 2296}},
                                 {{1091, 2127}},
                                 {{1091, 0}},
                                 {{-431, 0}}};
    bite_closing_on_leg.d = 134;
    bite_closing_on_leg.entry = OFF_ENLARGE;
    v.push_back({"grow closing past a bite onto the next offset's start leg rounds the tip", bite_closing_on_leg});
    /* A hole (listed counter-clockwise) grown by 150: a bump arc of
     * radius 442, a 15-unit side, a notch arc of radius 252 and a bump arc
     * of radius 166.  The side's offset lies inside the first bump's, and
     * the notch's offset (radius 102, too short to keep) starts inside it
     * too; the first bump's offset enters the round about the side's end
     * past where the notch's offset leaves that round.  Both faded edges
     * were passed over and the first bump's offset bridged to the second's
     * across the notch's offset, 31 units deep. */
    v.push_back({"hole grow past a short side entering its round beyond a faded notch's offset joins that offset",
                 hole({
        {{4212, -15}}, {{4212, 0}, true, {4370, 197}, true}, {{4195, 379}, true, {4055, 469}, false}, {{4170, 589}},
        {{4104, 947}}, {{3947, 1469}}, {{3811, 1794}}, {{3664, 2076}}, {{3528, 2626}}, {{3316, 3233}},
        {{3030, 3460}}, {{2419, 3448}}, {{2169, 3610}}, {{1821, 3523}}, {{1383, 3978}}, {{822, 4131}},
        {{628, 4165}, true, {562, 4311}, true}, {{460, 4187}}, {{-42, 4212}}, {{-325, 3791}},
        {{-778, 4139}, true, {-731, 4760}, true}, {{-1218, 4372}}, {{-1573, 3907}}, {{-1986, 4256}}, {{-1995, 3710}},
        {{-2248, 3159}, true, {-2424, 3411}, true}, {{-2684, 3246}}, {{-2951, 3005}}, {{-3221, 2714}},
        {{-3407, 2477}}, {{-3589, 2204}, true, {-4305, 3473}, true}, {{-4171, 2022}},
        {{-3970, 1406}, true, {-4460, 1443}, true}, {{-4042, 1185}}, {{-4124, 853}}, {{-4777, 536}},
        {{-4209, 146}, true, {-4228, -59}, false}, {{-4411, -153}}, {{-3665, -511}}, {{-3966, -877}},
        {{-4005, -1304}}, {{-4344, -2053}, true, {-4078, -2728}, true}, {{-3606, -2177}}, {{-3406, -2478}},
        {{-3712, -2938}}, {{-3029, -2927}}, {{-2503, -2954}, true, {-2329, -2775}, false}, {{-2358, -3023}},
        {{-2207, -3319}}, {{-2073, -3666}}, {{-1713, -3446}}, {{-1495, -3937}}, {{-1333, -3995}}, {{-1065, -4075}},
        {{-776, -3725}}, {{-362, -4196}}, {{14, -4212}}, {{605, -4345}, true, {771, -4312}, true},
        {{751, -4144}, true, {705, -2847}, false}, {{1264, -4018}}, {{1691, -3857}},
        {{1954, -3731}, true, {2216, -3824}, true}, {{2267, -3550}}, {{2609, -3307}}, {{3020, -2936}},
        {{3207, -2731}}, {{3865, -2845}}, {{3491, -2357}}, {{3667, -2072}, true, {3998, -3162}, true},
        {{4253, -2052}}, {{3697, -1306}, true, {3523, -620}, false}, {{4076, -1062}},
        {{4706, -658}, true, {4320, -443}, false}},
                      -150)});
    /* An island (listed clockwise) grown by 288: a bump arc of radius 208
     * runs on, turning by a degree, into a notch arc of radius 378 whose
     * offset (radius 90, 110 degrees) is too short to keep, and that into a
     * side.  The bump's offset ends on the notch's circle 5 units past its
     * start: cut there, the notch's offset lay within the tolerance of its
     * centre and was made its chord, 38 units beyond the distance. */
    OffCase bump_into_faded_notch;
    bump_into_faded_notch.edges = {
        {{7069, -618}}, {{6923, -1561}}, {{6736, -2231}}, {{5737, -2559}}, {{6087, -3648}}, {{5171, -4363}},
        {{4863, -5168}}, {{3818, -5377}, true, {2614, -5674}, true}, {{3815, -5983}}, {{2950, -6454}},
        {{2442, -7261}}, {{1858, -6849}}, {{1557, -6923}}, {{514, -6494}}, {{-238, -6660}}, {{-1135, -7005}},
        {{-2180, -7745}}, {{-2393, -7230}}, {{-2552, -6622}}, {{-3140, -6900}},
        {{-3632, -6096}, true, {-3639, -5797}, true}, {{-3911, -5921}}, {{-4896, -6577}}, {{-4765, -5259}},
        {{-5611, -4963}}, {{-5973, -3832}}, {{-7360, -3629}, true, {-7259, -2886}, false}, {{-6671, -2421}},
        {{-6800, -2029}}, {{-6564, -1230}}, {{-7090, -291}}, {{-7055, 763}}, {{-7417, 1153}}, {{-6912, 1606}},
        {{-7645, 2414}}, {{-7337, 2884}}, {{-6345, 3177}}, {{-6668, 4080}, true, {-6731, 4643}, false},
        {{-6177, 4525}, true, {-5705, 3907}, true}, {{-5389, 4617}}, {{-4454, 4211}}, {{-4436, 5007}},
        {{-3867, 5950}, true, {-3847, 6309}, false}, {{-3518, 6163}}, {{-2351, 5722}},
        {{-2027, 6801}, true, {-1831, 7451}, false}, {{-1253, 7807}}, {{-100, 7096}},
        {{345, 7088}, true, {1460, 5957}, true}, {{1586, 7540}}, {{2520, 6634}}, {{3289, 6288}}, {{4049, 5828}},
        {{4899, 5134}}, {{5223, 4804}}, {{5772, 4128}}, {{5980, 3821}}, {{6578, 3753}, true, {5811, 3704}, true},
        {{5883, 2939}}, {{6754, 2178}, true, {6711, 1974}, true}, {{6857, 1826}, true, {7128, 1562}, false},
        {{6993, 1209}}, {{8119, 480}, true, {7957, 91}, false}, {{7546, 0}}};
    bump_into_faded_notch.d = 288;
    bump_into_faded_notch.entry = OFF_POLY;
    v.push_back({"grow past a bump running on into a faded notch keeps the notch's offset on its circle",
                 bump_into_faded_notch});
    /* An island (listed clockwise) grown by 209: past a bump, a notch arc
     * of radius 127 (turned inside out, a bite) and a notch arc of radius
     * 210, whose offset shrinks to a point, before a side; the vertex after
     * the second notch opens.  The line comes in from the round about the
     * tip between the notches to that point, which lies on the round about
     * the next vertex but behind the next side's start: taken as spent,
     * that piece was dropped and the side joined from the tip's round
     * straight across the vertex's round, 2.8 units deep. */
    OffCase notch_point_round;
    notch_point_round.edges = {{{5288, 1257}},
                               {{5377, 799}, true, {4376, 422}, true},
                               {{5430, 239}, true, {5477, 121}, false},
                               {{5436, 0}, true, {5514, -195}, false},
                               {{5422, -383}},
                               {{5328, -1077}},
                               {{5106, -1862}},
                               {{3000, -1862}},
                               {{3000, 1257}}};
    notch_point_round.d = 209;
    notch_point_round.entry = OFF_POLY;
    v.push_back({"grow past a bite into a notch whose offset is a point rounds the vertex after it", notch_point_round});
    /* An island (listed clockwise) grown by 114: a notch arc of radius 169
     * (offset radius 55, too short to keep) between a side and a side of
     * 135, on which the line starts; both corners of the notch open.  The
     * line closes past the notch on the round about its last end, which
     * ends where the first record starts: closing the loop there made a
     * chord of that round, 3.4 units inside it. */
    OffCase close_on_round;
    close_on_round.edges = {{{-346, 1157}},
                            {{-258, 1350}},
                            {{-109, 1370}, true, {-48, 1528}, false},
                            {{22, 1374}},
                            {{157, 1366}, true, {609, 1403}, false},
                            {{408, 997}},
                            {{1044, 1317}},
                            {{1044, 0}},
                            {{-346, 0}}};
    close_on_round.d = 114;
    close_on_round.entry = OFF_POLY;
    v.push_back({"grow closing past a faded notch keeps the round after it on its circle", close_on_round});
    /* An island (listed clockwise) grown by 166: a side of 7 units, too
     * short to keep, between two corners that open.  Moving the end of the
     * side's offset before would tilt it, so a step went from there to
     * the end of the short side's offset, 2.5 units inside the round of
     * the first corner. */
    OffCase step_past_short_side;
    step_past_short_side.edges = {{{4582, 1090}},
                                  {{4699, 620}},
                                  {{4927, 0}},
                                  {{4927, -7}},
                                  {{4923, -194}},
                                  {{5516, -619}, true, {4993, -551}, true},
                                  {{4607, -909}},
                                  {{3000, -909}},
                                  {{3000, 1090}}};
    step_past_short_side.d = 166;
    step_past_short_side.entry = OFF_POLY;
    v.push_back({"grow past a short side between opening corners rounds the first corner", step_past_short_side});
    /* A hole (listed counter-clockwise) shrunk by 228: an arc of radius
     * 536 ending in a spike, its other side running back past the
     * arc.  The shrink leaves a lens 3 units wide and 82 long between the
     * arc's offset and that side's, kept as a thin piece.  The side's
     * offset, closing it, passes through the arc offset's start and was
     * found crossing the record before it 2 units short of its end; the
     * loop kept that stub, which put the arc's start a hundredth of a unit
     * across the closing edge: the ring crossed itself. */
    v.push_back({"hole shrink keeps a thin lens closed on its joint as a ring that does not cross itself",
                 hole({
        {{5889, -328}, true, {6188, -173}, true}, {{5899, 0}}, {{5360, 294}}, {{5831, 893}},
        {{5936, 1687}, true, {5871, 2134}, true}, {{5442, 2275}}, {{4845, 2436}, true, {5529, 2538}, true},
        {{4899, 2823}}, {{5058, 3654}, true, {4841, 3815}, true}, {{4601, 3691}}, {{3509, 3636}}, {{3812, 4501}},
        {{3475, 4766}}, {{2712, 5238}, true, {2254, 5242}, false}, {{1937, 5572}, true, {1749, 5935}, true},
        {{1395, 5731}}, {{564, 5506}}, {{189, 5895}}, {{-105, 6529}}, {{-846, 5837}}, {{-1356, 5740}},
        {{-1896, 5585}, true, {-2153, 5353}, false}, {{-2500, 5343}}, {{-2895, 5139}}, {{-2764, 4425}},
        {{-3263, 4285}}, {{-3709, 3632}}, {{-4464, 3856}, true, {-4932, 4111}, true},
        {{-5383, 3827}, true, {-4734, 3444}, false}, {{-5174, 2832}}, {{-5333, 2520}},
        {{-4648, 1832}, true, {-5267, 2116}, true}, {{-5684, 1578}}, {{-5847, 778}}, {{-5889, 333}}, {{-5886, -390}},
        {{-5862, -657}}, {{-5753, -1302}}, {{-5624, -1779}}, {{-5519, -2081}, true, {-5825, -2567}, true},
        {{-5260, -2670}, true, {-5262, -3138}, true}, {{-4849, -3359}}, {{-4605, -3686}}, {{-3715, -4038}},
        {{-4070, -4913}}, {{-3539, -4719}}, {{-2926, -5122}}, {{-2681, -6139}}, {{-1601, -5677}}, {{-1004, -5541}},
        {{-209, -5895}}, {{662, -6671}}, {{1244, -5766}}, {{2019, -5542}}, {{2426, -5053}}, {{3308, -4884}},
        {{3844, -4474}}, {{4542, -4849}}, {{3912, -3721}}, {{4558, -3303}},
        {{5173, -2834}, true, {5549, -2629}, true}, {{5469, -2209}, true, {5772, -1767}, false}, {{6209, -2077}},
        {{4939, -1427}}, {{5781, -1173}, true, {5588, -719}, false}},
                      228)});
    /* An island (listed clockwise) grown by 158: a side runs into a notch
     * arc of radius 195 all but tangent to it (the two meet at a tip of
     * material a degree wide), and the notch's offset (radius 37) is too
     * short to keep.  The side's corner with the record before fell two
     * units short of its end, so its offset ran on 201 units for the next
     * corner to cut back; the faded notch's corner gave up on that end, off
     * the tip's round, and the bevel from it to the next side's offset cut
     * the round of the tip 107 deep. */
    OffCase side_into_tangent_notch;
    side_into_tangent_notch.edges = {
        {{2048, -328}}, {{1972, -641}, true, {1739, -709}, true}, {{1858, -921}}, {{1526, -1405}}, {{1253, -1401}},
        {{989, -1823}, true, {476, -2107}, false}, {{548, -1525}}, {{246, -1423}}, {{210, -2529}}, {{-327, -1570}},
        {{-893, -2494}}, {{-966, -1443}}, {{-1450, -1483}}, {{-1673, -1225}}, {{-2340, -1337}}, {{-1958, -683}},
        {{-2063, -214}}, {{-1867, 360}}, {{-2261, 1141}}, {{-1699, 1189}, true, {-1659, 1402}, false},
        {{-1455, 1478}}, {{-1317, 1602}}, {{-829, 1901}}, {{-349, 2044}}, {{107, 2071}}, {{604, 2161}},
        {{655, 1599}, true, {475, 2580}, false}, {{1068, 1778}}, {{1493, 1439}, true, {1504, 1156}, true},
        {{1774, 1074}}, {{1897, 837}}, {{1982, 609}}, {{1511, 265}}, {{1737, 146}, true, {1642, -24}, false},
        {{1449, 0}}};
    side_into_tangent_notch.d = 158;
    side_into_tangent_notch.entry = OFF_ENLARGE;
    v.push_back({"grow past a side running on into a tangent faded notch keeps the tip's round", side_into_tangent_notch});
    /* An island (listed clockwise) shrunk by 118: a side, a bump arc of
     * radius 128 whose offset (radius 10, a chord under 10 units) is kept,
     * and a bump arc of radius 113 the shrink turns inside out.  The side's
     * offset meets that chord 3 units before its end: the corner join took
     * it for an error, and the retry at 106 cut the margin by 12. */
    OffCase side_onto_short_chord;
    side_onto_short_chord.edges = {
        {{3291, -185}}, {{3279, -340}, true, {3549, -479}, false}, {{3252, -541}, true, {3431, -822}, false},
        {{3144, -992}}, {{2575, -1188}}, {{2860, -1640}}, {{2719, -1864}}, {{2578, -2055}},
        {{2452, -2203}, true, {2456, -2321}, false}, {{2338, -2324}}, {{2120, -2524}, true, {2289, -3129}, false},
        {{1763, -2786}, true, {1527, -2554}, true}, {{1618, -2872}}, {{1617, -3372}}, {{1323, -3276}},
        {{795, -3199}, true, {695, -3291}, false}, {{566, -3247}}, {{280, -3285}}, {{177, -3607}},
        {{-266, -3286}, true, {-463, -3213}, false}, {{-503, -3007}, true, {-699, -3133}, false}, {{-831, -2941}},
        {{-1162, -3085}, true, {-1177, -2958}, true}, {{-1275, -3040}, true, {-1339, -2947}, true}, {{-1452, -2959}},
        {{-1828, -3025}}, {{-1936, -2365}}, {{-2295, -2366}}, {{-2720, -2386}}, {{-2651, -1960}},
        {{-2836, -1680}, true, {-2883, -1511}, false}, {{-2762, -1384}}, {{-3109, -1097}},
        {{-3195, -811}, true, {-3344, -678}, false}, {{-3259, -498}}, {{-3293, -154}}, {{-3577, 218}},
        {{-2959, 493}}, {{-2882, 675}}, {{-3106, 1104}, true, {-3320, 1280}, false}, {{-3166, 1511}},
        {{-2877, 1609}}, {{-2640, 1974}}, {{-2347, 2104}}, {{-2254, 2406}}, {{-2071, 2565}}, {{-1789, 2769}},
        {{-1473, 2949}, true, {-1265, 2960}, true}, {{-1113, 3103}, true, {-862, 3284}, true}, {{-1008, 3557}},
        {{-408, 2944}, true, {-172, 3050}, true}, {{-279, 3285}}, {{120, 3294}},
        {{369, 3276}, true, {522, 3356}, false}, {{644, 3233}}, {{1141, 3358}}, {{1101, 2848}},
        {{1587, 3341}, true, {1228, 3036}, true}, {{1660, 2848}}, {{2015, 2874}}, {{2010, 2613}}, {{2259, 2707}},
        {{2266, 2394}}, {{2550, 2089}}, {{2677, 1923}}, {{2839, 1676}}, {{2930, 1510}}, {{2686, 944}}, {{2851, 727}},
        {{3497, 608}, true, {3521, 361}, false}, {{3274, 387}, true, {3099, -204}, true}, {{3565, 199}}, {{3296, 0}}};
    side_onto_short_chord.d = -118;
    side_onto_short_chord.entry = OFF_POLY;
    v.push_back({"shrink of a side meeting a small bump's offset chord at its end runs on to that end",
                 side_onto_short_chord});
    /* The same corner before a notch arc, at a shrink of 746 through the
     * island entry: the bump's radius of 751 leaves a chord of 6 units,
     * which the side's offset meets a unit before its end (the retry at
     * 671 cut the margin by 75). */
    OffCase side_onto_chord_before_notch;
    side_onto_chord_before_notch.edges = {
        {{11250, -90}}, {{10835, -3030}}, {{9100, -4412}}, {{7567, -5526}}, {{8351, -8697}}, {{6134, -9432}},
        {{4098, -8027}}, {{2375, -9186}}, {{712, -11228}, true, {184, -10694}, true},
        {{-326, -11246}, true, {-1771, -11776}, false}, {{-2996, -10844}}, {{-4595, -11267}}, {{-6509, -9177}},
        {{-7824, -8084}, true, {-7464, -6697}, true}, {{-8881, -6907}},
        {{-9993, -5170}, true, {-10737, -4124}, false}, {{-9460, -3994}}, {{-10689, -3511}}, {{-11189, -1177}},
        {{-11222, 810}}, {{-10880, 2863}}, {{-10169, 4813}}, {{-10298, 7208}},
        {{-8572, 7287}, true, {-8097, 8392}, false}, {{-6976, 8827}}, {{-5049, 10055}, true, {-5110, 12149}, false},
        {{-3657, 10640}}, {{-2644, 13801}}, {{-717, 11228}}, {{2215, 11031}}, {{2975, 10850}}, {{4377, 11592}},
        {{3595, 7489}}, {{6679, 9054}}, {{10948, 9073}}, {{10207, 4733}}, {{10678, 3543}}, {{11029, 2223}},
        {{9009, 0}}};
    side_onto_chord_before_notch.d = -746;
    side_onto_chord_before_notch.entry = OFF_ISLAND;
    v.push_back({"shrink of a side meeting a small bump's offset chord before a notch runs on to its end",
                 side_onto_chord_before_notch});
    /* An island (listed clockwise) grown by 162: a side ending in a sharp
     * tip (turning by 160 degrees) onto a notch arc of radius 176, whose
     * offset (radius 14) is too short to keep, and a second notch arc of
     * radius 237.  The line, started again at the first notch, was seeded
     * by the side's offset and joined to the notch offset's chord by their
     * mitre, 73 units inside the round of the tip. */
    OffCase seed_past_tip_onto_faded_notch;
    seed_past_tip_onto_faded_notch.edges = {
        {{3268, -142}}, {{3659, -347}}, {{2888, -842}}, {{2936, -1443}}, {{3374, -1892}}, {{2800, -2081}},
        {{2478, -2136}, true, {2248, -2240}, true}, {{2144, -2471}, true, {2070, -2674}, false},
        {{1855, -2695}, true, {1990, -3531}, false}, {{1345, -2982}}, {{930, -3679}, true, {933, -4824}, false},
        {{397, -3812}}, {{-260, -3261}}, {{-848, -3160}, true, {-789, -2716}, true}, {{-1227, -2811}},
        {{-2092, -3255}}, {{-2151, -2465}}, {{-2058, -2089}}, {{-2285, -2046}}, {{-2585, -2005}}, {{-2773, -1736}},
        {{-2862, -1584}}, {{-3015, -1269}, true, {-3292, -1020}, false}, {{-3204, -658}}, {{-3597, -450}},
        {{-3271, -23}}, {{-3258, 290}}, {{-3636, 925}, true, {-3221, 907}, true}, {{-3016, 1268}}, {{-2739, 1789}},
        {{-2443, 2175}}, {{-2498, 2678}}, {{-1942, 2960}}, {{-1585, 2861}}, {{-1338, 3181}}, {{-558, 2653}},
        {{-232, 2772}}, {{99, 3270}, true, {270, 3227}, false}, {{292, 3052}, true, {461, 3219}, false},
        {{697, 3196}}, {{1018, 3109}, true, {1262, 3235}, false}, {{1357, 2977}},
        {{1791, 2521}, true, {2214, 2764}, false}, {{2335, 2291}}, {{2141, 1768}},
        {{2839, 1625}, true, {2300, 1046}, true}, {{3091, 1071}}, {{3187, 739}}, {{3227, 539}}, {{3271, 0}}};
    seed_past_tip_onto_faded_notch.d = 162;
    seed_past_tip_onto_faded_notch.entry = OFF_ENLARGE;
    v.push_back({"grow started at a faded notch after a sharp tip rounds the tip", seed_past_tip_onto_faded_notch});
    /* An island (listed clockwise) grown by 131: a bump arc of radius 87
     * closing by 7 degrees onto a notch arc of radius 144, whose offset
     * (radius 13) is too short to keep, and a side turning off it.  The
     * bump's offset, rounded to a radius half a unit short, passes 0.4
     * units outside the notch offset's start: no crossing was found, and
     * it was cut where it entered the round about the notch's end, 3.5
     * units inside the notch's offset. */
    OffCase bump_missing_faded_notch_start;
    bump_missing_faded_notch_start.edges = {
        {{2826, -55}}, {{2524, -555}}, {{2892, -1109}}, {{2229, -1309}}, {{1978, -1663}}, {{1693, -1655}},
        {{1457, -2135}}, {{1042, -2365}}, {{910, -2419}}, {{534, -2529}}, {{323, -2565}}, {{-155, -2083}},
        {{-373, -2558}}, {{-690, -2491}}, {{-902, -2422}}, {{-1312, -2227}},
        {{-1847, -2441}, true, {-942, -2178}, true}, {{-1820, -1835}}, {{-1796, -1429}, true, {-1980, -1902}, false},
        {{-2156, -1426}}, {{-2634, -1066}}, {{-2487, -703}}, {{-2530, -531}},
        {{-2565, -320}, true, {-2542, -80}, false}, {{-2335, 45}}, {{-2561, 352}}, {{-2284, 551}}, {{-2143, 680}},
        {{-2258, 1258}}, {{-2443, 1653}}, {{-2014, 1621}}, {{-1766, 1888}}, {{-1599, 2031}}, {{-1313, 2227}},
        {{-790, 2281}}, {{-643, 2215}}, {{-352, 2561}}, {{158, 2580}}, {{539, 2528}}, {{927, 2413}}, {{1273, 2684}},
        {{1247, 2264}}, {{1616, 2375}}, {{1662, 1980}, true, {1685, 1896}, true},
        {{1771, 1883}, true, {1915, 1880}, false}, {{1915, 1736}}, {{2086, 1526}},
        {{2268, 1240}, true, {2507, 1087}, false}, {{2456, 807}}, {{2501, 655}}, {{2578, 184}}, {{2419, 0}}};
    bump_missing_faded_notch_start.d = 131;
    bump_missing_faded_notch_start.entry = OFF_ENLARGE;
    v.push_back({"grow past a bump passing a unit outside a faded notch offset's start meets it there",
                 bump_missing_faded_notch_start});
    /* A hole (listed counter-clockwise) shrunk by 129 through the
     * polygon entry: a side meets, at a closing corner, the chord of a
     * notch arc (radius 85) whose own offset is spent three units short of
     * its end, so that offset runs on 201 units for the next corner to cut
     * back.  The next edge, a bump arc of radius 502, has an offset circle
     * passing through the run-on's start; the run-on was cut at the
     * circle's far crossing, 140 units on, a chord of the offset 1.6 units
     * into the margin. */
    OffCase run_on_chord_of_arc;
    run_on_chord_of_arc.edges = {
        {{1399, -39}, true, {1474, -78}, true}, {{1508, 0}, true, {1398, 490}, false}, {{1834, 240}}, {{1964, 871}},
        {{1368, 949}}, {{1099, 1251}}, {{1133, 1554}}, {{671, 1524}}, {{495, 1590}}, {{114, 1661}},
        {{-390, 1619}, true, {-356, 1446}, false}, {{-471, 1312}}, {{-1118, 1828}}, {{-1632, 1436}}, {{-1440, 836}},
        {{-1537, 641}}, {{-1655, 182}}, {{-1462, -150}}, {{-1625, -364}},
        {{-1518, -685}, true, {-1022, -614}, false}, {{-1316, -1020}}, {{-1093, -1256}}, {{-865, -1825}},
        {{-411, -1442}}, {{13, -1665}}, {{412, -1613}}, {{553, -1571}}, {{628, -1128}},
        {{929, -1382}, true, {779, -967}, false}, {{1153, -1201}, true, {615, -942}, false}, {{1116, -618}},
        {{1470, -390}}};
    run_on_chord_of_arc.hole = true;
    run_on_chord_of_arc.d = -129;
    run_on_chord_of_arc.entry = OFF_POLY;
    v.push_back({"hole shrink past a spent notch chord keeps the next arc's offset", run_on_chord_of_arc});
    /* A hole (listed counter-clockwise) grown by 274 through the
     * polygon entry: a side meets a bite (an arc of radius 257 the grow
     * turns inside out) at a corner where its offset's join with the
     * record before fell within a few units of its end, so that offset
     * runs on 201 units for the next corner to cut back.  The round about
     * the bite's ends, started from the run-on's end off the circle about
     * the first one, was given up, and the next side's offset, starting
     * inside that circle, was joined straight to the run-on: the round of
     * the tip lost 170 units. */
    OffCase run_on_into_bite;
    run_on_into_bite.edges = {
        {{6867, -70}}, {{6867, 0}}, {{5765, 580}, true, {6314, 997}, true}, {{5888, 1539}}, {{6403, 2481}},
        {{6632, 3672}}, {{5448, 3679}, true, {5136, 4009}, false}, {{5225, 4455}},
        {{4878, 4833}, true, {4841, 5567}, true}, {{4109, 5502}}, {{3199, 6076}}, {{2686, 6320}}, {{1972, 7567}},
        {{1122, 6775}}, {{492, 6178}, true, {-988, 6675}, false}, {{151, 7742}}, {{-184, 5975}},
        {{-546, 6289}, true, {-767, 6158}, true}, {{-788, 5902}}, {{-1432, 6716}}, {{-2343, 6455}}, {{-3178, 6087}},
        {{-3521, 5896}}, {{-4252, 5392}}, {{-4627, 5074}, true, {-4648, 4444}, false}, {{-5276, 4396}},
        {{-5860, 3579}}, {{-6228, 2891}, true, {-8443, 3140}, true}, {{-6605, 1879}}, {{-6434, 890}}, {{-6866, 107}},
        {{-6837, -644}}, {{-6773, -1129}}, {{-5664, -1770}}, {{-7075, -2594}}, {{-6237, -2872}}, {{-6086, -3181}},
        {{-5906, -3503}, true, {-6032, -4087}, true}, {{-5443, -4186}}, {{-4779, -4931}}, {{-4310, -5346}},
        {{-3666, -5807}}, {{-2367, -5320}}, {{-1906, -6597}}, {{-1639, -6669}}, {{-858, -6813}}, {{-300, -6860}},
        {{342, -5791}}, {{1216, -7211}}, {{2003, -6568}}, {{2422, -6425}}, {{2434, -5508}}, {{3293, -5380}},
        {{4049, -5546}, true, {3828, -4779}, false}, {{4528, -5162}}, {{4750, -4206}}, {{6155, -4431}},
        {{6774, -3964}}, {{6354, -2603}}, {{6592, -1922}}, {{6714, -1439}}, {{5839, -634}, true, {6683, -1422}, true},
        {{7134, -359}}};
    run_on_into_bite.hole = true;
    run_on_into_bite.d = -274;
    run_on_into_bite.entry = OFF_POLY;
    v.push_back({"hole grow past a side run on into a bite rounds the bite's first end", run_on_into_bite});
    /* An island (listed clockwise) grown by 122: a side, a side of 12
     * units too short to keep and a bump arc of radius 522, the corner at
     * the short side's start opening, the one at its end closing.  The
     * arc's offset starts 3 units inside the round about the short side's
     * start and leaves it 20 units on; that piece, within a unit of the
     * circle near where it leaves, was not taken as covered, and the
     * side's offset was joined to the arc offset's start by a step that
     * cut the round 3.6 units deep. */
    OffCase short_side_into_arc;
    short_side_into_arc.edges = {
        {{3035, -12}, true, {2538, -173}, true}, {{3008, -401}}, {{2977, -588}},
        {{2859, -1019}, true, {2631, -1215}, false}, {{2423, -998}}, {{2626, -1522}}, {{2372, -1893}},
        {{2414, -2499}, true, {2285, -2244}, true}, {{2001, -2282}}, {{1707, -2510}}, {{1513, -2631}},
        {{1068, -2603}, true, {982, -2513}, true}, {{860, -2539}}, {{497, -2554}}, {{101, -3033}},
        {{-250, -3025}, true, {-383, -2901}, true}, {{-544, -2986}}, {{-773, -3358}},
        {{-953, -2881}, true, {-1002, -2830}, true}, {{-1072, -2840}}, {{-1336, -2725}},
        {{-1486, -2647}, true, {-1648, -2013}, true}, {{-1990, -2571}},
        {{-2119, -2358}, true, {-1780, -2100}, true}, {{-2166, -1919}}, {{-2423, -1828}}, {{-2519, -1693}},
        {{-2935, -1640}}, {{-2849, -1047}, true, {-2663, -838}, true}, {{-2660, -559}}, {{-3000, -463}},
        {{-3378, -75}}, {{-3028, 199}}, {{-2802, 425}, true, {-2962, 537}, false}, {{-2946, 731}}, {{-2681, 936}},
        {{-2712, 1363}}, {{-2538, 1664}}, {{-2275, 2009}}, {{-2333, 2238}}, {{-1865, 2395}}, {{-1715, 2504}},
        {{-1376, 2705}}, {{-1085, 2835}}, {{-708, 2951}}, {{-278, 2819}, true, {-25, 2887}, false}, {{78, 2646}},
        {{270, 3023}}, {{716, 2949}}, {{995, 2867}}, {{1426, 3039}}, {{1676, 2530}, true, {1702, 2225}, true},
        {{2004, 2279}}, {{2116, 2176}}, {{2534, 2147}}, {{2849, 1801}}, {{2969, 1664}},
        {{2709, 1369}, true, {2652, 1120}, true}, {{2870, 986}}, {{3274, 619}}, {{2873, 376}}, {{3035, 0}}};
    short_side_into_arc.d = 122;
    short_side_into_arc.entry = OFF_ENLARGE;
    v.push_back({"grow past a short side into an arc whose offset starts inside the round keeps that round",
                 short_side_into_arc});
    /* An island (listed clockwise) grown by 2,411 through the contour
     * entry: a tip of 79 degrees, then a notch arc of radius 2,290 (a bite
     * the grow turns inside out), then a side of 3,084.  That side's offset
     * starts on the circle about the bite's last end, 91 units inside the
     * one about its first end, and ends inside it too: the round about the
     * tip is left only by the mitre past the side's far end.  Joined
     * straight from the offset before the tip to that side's offset, the
     * line cut a wedge 217 units deep out of the tip's round. */
    OffCase bite_spent_inside_first_round;
    bite_spent_inside_first_round.edges = {{{67395, 0}},     {{70367, -825}}, {{70091, -6280}},
                                           {{62320, -9339}}, {{55000, 0}},    {{65198, 17134}},
                                           {{74869, 10840}}, {{70318, 2759}, true, {69611, 581}, false}};
    bite_spent_inside_first_round.d = 2411;
    bite_spent_inside_first_round.entry = OFF_ENLARGE;
    v.push_back({"grow past a bite whose next side's offset is spent inside the first end's round keeps that round",
                 bite_spent_inside_first_round});
    /* An island (listed clockwise) grown by 1748: a bump arc of radius
     * 3457 closing by 5 degrees onto a notch arc of radius 1751, whose
     * offset (radius 3) is too short to keep, and a side turning off it at
     * a corner that opens.  The bump's offset enters the round about the
     * notch's end where the notch's offset ends, which lies 1747.5 from the
     * bump; the integer distance read 1749, the notch's offset counted as
     * uncovered, and the bridge of the two offsets cut the round 112 deep. */
    OffCase bump_onto_faded_notch_end;
    bump_onto_faded_notch_end.edges = {
        {{45418, -2615}}, {{40517, -6472}}, {{44164, -10916}}, {{42383, -16531}}, {{42181, -22540}}, {{37217, -26162}},
        {{33402, -26320}}, {{31846, -29084}}, {{31248, -33063}}, {{26332, -34478}}, {{22982, -39261}},
        {{17170, -42128}}, {{10925, -44162}, true, {11270, -47098}, false},
        {{8766, -48670}, true, {2797, -52469}, false}, {{1868, -45455}}, {{-1768, -49848}}, {{-7942, -44794}},
        {{-14152, -43236}}, {{-19133, -37990}}, {{-23565, -38914}}, {{-27226, -36446}}, {{-33384, -37484}},
        {{-34140, -30068}}, {{-33152, -26935}}, {{-42294, -27070}, true, {-38264, -26473}, true},
        {{-39489, -22588}, true, {-43948, -21001}, false}, {{-42382, -16535}},
        {{-41952, -11220}, true, {-43971, -10126}, false}, {{-44788, -7980}}, {{-51495, -6557}},
        {{-45486, -775}, true, {-46543, 1253}, false}, {{-45379, 3221}}, {{-48233, 10046}}, {{-44059, 11331}},
        {{-42145, 17130}}, {{-40750, 20225}}, {{-37386, 25920}, true, {-34163, 27170}, true},
        {{-33671, 30592}, true, {-33567, 32340}, false}, {{-31824, 32509}}, {{-29570, 34572}}, {{-24408, 38391}},
        {{-18573, 41529}}, {{-13911, 43314}}, {{-7294, 41546}}, {{-1369, 49264}}, {{3820, 49440}}, {{7111, 44934}},
        {{10465, 44273}}, {{17019, 42190}}, {{22829, 39350}, true, {23245, 37412}, true},
        {{25166, 37898}, true, {25803, 36115}, true}, {{27696, 36091}}, {{36257, 35701}}, {{35324, 28668}},
        {{34393, 24874}}, {{38270, 24598}}, {{40852, 20017}}, {{35723, 15229}}, {{43456, 13460}},
        {{44143, 11001}, true, {41511, 9388}, true}, {{41062, 6333}}, {{47361, 2096}}, {{45493, 0}}};
    bump_onto_faded_notch_end.d = 1748;
    v.push_back({"grow past a bump entering a faded notch's end round where its offset ends rounds that end",
                 bump_onto_faded_notch_end});
    /* An island (listed clockwise) grown by 129: a notch arc of radius
     * 147 runs into a tip where the next side leaves along its tangent
     * (1.3 degrees).  The notch's offset, a chord of 32 units, is too
     * small to start the line from, so the start mitres the side before
     * the notch onto the side after the tip; the line then ends on the
     * notch's chord, on the circle about the tip, and was closed straight
     * to the mitre's clip, 4 units inside the tip's round. */
    OffCase tip_after_notch_tangent;
    tip_after_notch_tangent.edges = {
        {{1840, -243}}, {{1720, -698}}, {{1874, -934}, true, {1568, -651}, true}, {{1520, -1065}}, {{1379, -1243}},
        {{1519, -1658}}, {{920, -1612}}, {{965, -2025}}, {{426, -1535}}, {{233, -2139}, true, {95, -1746}, true},
        {{-313, -1830}}, {{-544, -1528}}, {{-1012, -1556}}, {{-1339, -1285}, true, {-1376, -1000}, true},
        {{-1636, -877}}, {{-1755, -604}}, {{-1802, -445}}, {{-1856, -26}}, {{-1852, 123}},
        {{-1298, 382}, true, {-1708, 319}, false}, {{-1530, 694}, true, {-1324, 1355}, true},
        {{-1994, 1180}, true, {-1494, 897}, true}, {{-1666, 1445}, true, {-1448, 2306}, false}, {{-1119, 1481}},
        {{-673, 1547}, true, {-418, 1766}, false}, {{-348, 1437}}, {{-251, 1839}}, {{165, 1592}},
        {{664, 2006}, true, {775, 2103}, false}, {{919, 2071}}, {{710, 1221}, true, {1098, 950}, true},
        {{1206, 1411}}, {{1396, 1223}}, {{1665, 821}}, {{1408, 382}}, {{1856, 0}}};
    tip_after_notch_tangent.d = 129;
    tip_after_notch_tangent.entry = OFF_ISLAND;
    v.push_back({"grow of a tip where a side leaves a notch arc along its tangent keeps the tip round",
                 tip_after_notch_tangent});
    /* An island (listed clockwise) grown by 672 through the contour
     * enlarge: a bump arc (radius 1,675) runs into a notch arc (radius
     * 785) all but tangent, the notch's offset (radius 113) too short to
     * keep and the corner after it opening.  The two offset circles touch
     * where the notch's offset starts, so no crossing is found; the bump's
     * offset ran on 30 units past that start and the line was joined from
     * there past the notch to the next side, 1.7 units into the material
     * held by the notch's offset. */
    OffCase bump_touching_faded_notch_start;
    bump_touching_faded_notch_start.edges = {
        {{13611, -21}}, {{13401, -2382}, true, {12622, -4032}, true}, {{14441, -3887}}, {{10563, -4673}},
        {{12114, -6207}}, {{10060, -6961}}, {{11338, -10899}}, {{9139, -10087}}, {{7320, -11476}},
        {{6861, -12801}, true, {5867, -12204}, true}, {{4831, -12725}}, {{3945, -13027}}, {{2751, -13330}},
        {{1826, -12674}}, {{441, -13604}, true, {-2, -14282}, false}, {{-444, -13604}},
        {{-1705, -16019}, true, {-4928, -16041}, false}, {{-3491, -13156}},
        {{-4669, -13828}, true, {-5058, -12199}, true}, {{-6696, -11851}, true, {-7470, -11721}, false},
        {{-7914, -11074}}, {{-9369, -9874}}, {{-10588, -8554}}, {{-13877, -8408}}, {{-12173, -6091}}, {{-12981, -4095}},
        {{-13284, -2965}, true, {-11347, -2892}, true}, {{-12816, -1627}, true, {-11178, 170}, true}, {{-13610, 183}},
        {{-13506, 1689}}, {{-12967, 4138}}, {{-12222, 5992}}, {{-12952, 7878}}, {{-10584, 8559}},
        {{-8804, 10381}, true, {-8331, 10350}, true}, {{-8261, 10818}}, {{-6916, 11724}}, {{-5029, 12648}},
        {{-4103, 12978}}, {{-1549, 13523}}, {{-89, 13611}}, {{1821, 13489}, true, {2270, 11320}, true}, {{3521, 13148}},
        {{3638, 10957}}, {{6316, 12057}}, {{8083, 11986}, true, {13160, 10535}, false}, {{8075, 9113}}, {{10715, 8394}},
        {{11318, 7562}}, {{12548, 5274}}, {{13150, 3515}, true, {13525, 3161}, false}, {{13345, 2678}}, {{12723, 904}},
        {{15964, 0}}};
    bump_touching_faded_notch_start.d = 672;
    bump_touching_faded_notch_start.entry = OFF_ENLARGE;
    v.push_back({"grow past a bump touching a faded notch offset's start meets it there",
                 bump_touching_faded_notch_start});
    /* A hole (listed counter-clockwise) shrunk by 554 through the polygon
     * entry: the offset of a long side crosses the offset of an arc (radius
     * 1477, its offset 923) 8 units before the end of the arc's first piece
     * (the arc is cut in two at its top).  That rest of the arc's offset,
     * shorter than a record, merged into the side's offset: the side's end
     * moved 8 units along the circle and its offset tilted 6 units off its
     * line, 3.3 units past the margin. */
    OffCase side_past_short_arc_rest;
    side_past_short_arc_rest.edges = {
        {{7729, -226}}, {{11213, 0}}, {{9778, 1511}}, {{10732, 4023}}, {{8394, 5237}},
        {{8181, 7055}, true, {7579, 7369}, true}, {{7057, 6935}}, {{4957, 5932}}, {{4375, 7745}}, {{3744, 9158}},
        {{1818, 7834}}, {{730, 9088}}, {{-157, 8753}}, {{-1136, 7603}},
        {{-3458, 10758}, true, {-3772, 9315}, false}, {{-5020, 8526}}, {{-5514, 8215}}, {{-6954, 8334}},
        {{-7032, 6960}, true, {-6975, 6492}, false}, {{-7446, 6515}}, {{-7133, 5229}, true, {-4777, 5033}, false},
        {{-6942, 4083}}, {{-9110, 3859}}, {{-9466, 2878}, true, {-10568, 1971}, true}, {{-9867, 728}},
        {{-9893, 127}, true, {-11848, -667}, true}, {{-9816, -1235}}, {{-9462, -2890}}, {{-9022, -4062}},
        {{-8387, -5248}}, {{-7166, -6821}}, {{-5640, -6067}}, {{-5652, -8120}}, {{-3959, -9067}}, {{-2876, -7875}},
        {{-3229, -11347}}, {{-1316, -9806}}, {{702, -8166}}, {{2168, -7475}}, {{3948, -9072}}, {{4789, -7524}},
        {{6159, -7743}}, {{8715, -8335}}, {{7731, -6174}}, {{8359, -5292}}, {{8938, -4242}}, {{8331, -2932}},
        {{9054, -1440}}};
    side_past_short_arc_rest.hole = true;
    side_past_short_arc_rest.d = 554;
    side_past_short_arc_rest.entry = OFF_POLY;
    v.push_back({"hole shrink past a short rest of an arc's offset keeps the side on its line",
                 side_past_short_arc_rest});
    /* An island grown by 176 through the polygon entry: a side meets an
     * arc (radius 443) 22 units before the arc's top, where the arc is cut
     * in two; that first piece, its offset too short to keep, is the
     * line's last edge, and the line starts on the arc's offset at the top.
     * Both corners of the piece open; the step from the side's offset to
     * the piece's offset end crossed the line's start and closed it there,
     * 3.7 units inside the round about the side's end. */
    OffCase grow_closing_past_short_arc_piece;
    grow_closing_past_short_arc_piece.edges = {
        {{1527, -176}}, {{2058, -589}}, {{1954, -876}}, {{1820, -1128}}, {{1379, -1638}}, {{652, -1581}},
        {{636, -2044}}, {{208, -2131}, true, {106, -2256}, false}, {{-8, -2141}}, {{-250, -2126}}, {{-709, -2020}},
        {{-988, -1899}}, {{-1331, -1677}}, {{-1707, -1292}}, {{-1906, -974}}, {{-2028, -686}}, {{-2100, -418}},
        {{-1471, 130}, true, {-1610, 677}, true}, {{-2103, 402}}, {{-1619, 830}},
        {{-1154, 1179}, true, {-1372, 1448}, false}, {{-1221, 1759}}, {{-1027, 1879}},
        {{-467, 2089}, true, {-318, 2466}, false}, {{-77, 2140}}, {{403, 2103}},
        {{1003, 2336}, true, {1025, 1893}, true}, {{1385, 1633}}, {{2315, 1579}}, {{1648, 488}},
        {{2141, 0}, true, {1972, -569}, false}};
    grow_closing_past_short_arc_piece.d = 176;
    grow_closing_past_short_arc_piece.entry = OFF_POLY;
    v.push_back({"grow closing past a short arc piece rounds the corner before it", grow_closing_past_short_arc_piece});
    /* An island (listed clockwise) shrunk by 612 through the enlarge
     * entry: a side meets a bump arc of radius 613, whose offset shrinks to
     * a point, at a closing corner, and the bump meets the next bump in a
     * cusp, a corner that opens.  The side's offset reaches the bump's end
     * line 85 units past the point; the clipped mitre's leg run L from
     * there, not from the point, put its clip beyond the corner allowance,
     * 24 units into the round about the cusp. */
    OffCase faded_bump_before_cusp;
    faded_bump_before_cusp.edges = {
        {{8749, -607}}, {{8458, -2319}, true, {8642, -3870}, false}, {{7080, -3846}}, {{7041, -5228}}, {{4786, -4844}},
        {{3928, -6520}}, {{3372, -7198}}, {{2003, -8538}}, {{-190, -7653}}, {{-1087, -8702}}, {{-2464, -8417}},
        {{-3707, -7948}, true, {-5677, -6907}, false}, {{-3760, -5771}, true, {-5131, -5308}, true}, {{-6412, -5983}},
        {{-7510, -4529}}, {{-8788, -3697}, true, {-8272, -3366}, true}, {{-8326, -2756}, true, {-8211, -1920}, true},
        {{-8684, -1221}}, {{-8744, 675}}, {{-9227, 2360}}, {{-8272, 2912}}, {{-7930, 3744}}, {{-5267, 3518}},
        {{-6174, 6228}, true, {-5245, 5491}, true}, {{-4208, 6067}, true, {-5322, 7850}, false}, {{-4153, 9598}},
        {{-2578, 10829}}, {{157, 8768}}, {{1629, 8617}}, {{3915, 7847}}, {{4888, 7282}},
        {{6085, 6315}, true, {8555, 7011}, false}, {{7387, 4726}}, {{8211, 3080}}, {{8507, 2132}}, {{8770, 0}}};
    faded_bump_before_cusp.d = -612;
    faded_bump_before_cusp.entry = OFF_ENLARGE;
    v.push_back({"shrink past a bump offset to a point before a cusp clips its leg within the allowance",
                 faded_bump_before_cusp});
    /* An island (listed clockwise) grown by 686 through the polygon
     * entry: a notch arc of radius 745 between two bumps, both corners
     * closing.  The notch's offset, of radius 59, is given as its chord
     * (within the tolerance), and the bumps' offsets both pass inside its
     * circle; joined at their crossing, 69 units from the notch's centre,
     * the outline cut the material within the distance of the notch. */
    OffCase faded_notch_chord_between_bumps;
    faded_notch_chord_between_bumps.edges = {
        {{14173, -276}, true, {14507, -1212}, false}, {{14023, -2079}, true, {14403, -2588}, false}, {{13869, -2933}},
        {{11490, -4276}, true, {13017, -5606}, false}, {{11028, -5226}, true, {11459, -5928}, false}, {{11123, -6680}},
        {{11503, -8286}}, {{11305, -10728}, true, {10391, -8363}, true}, {{7888, -8770}, true, {6600, -8744}, true},
        {{6197, -9968}}, {{5333, -13135}, true, {4774, -14080}, false}, {{3755, -13670}}, {{3485, -16032}},
        {{2048, -14027}, true, {322, -14969}, false}, {{6, -13028}}, {{-2124, -14016}},
        {{-3407, -13761}, true, {-3711, -13497}, true}, {{-4107, -13568}}, {{-5978, -12854}},
        {{-7831, -11817}, true, {-8174, -10955}, true}, {{-9098, -10871}, true, {-9831, -11003}, false},
        {{-9783, -10260}, true, {-9909, -9065}, true}, {{-11088, -8833}}, {{-12043, -7479}}, {{-12834, -6021}},
        {{-15021, -4055}, true, {-14242, -3720}, true}, {{-13863, -2962}}, {{-13255, -1741}}, {{-14157, -737}},
        {{-14160, 682}}, {{-13024, 2621}, true, {-13639, 3090}, false}, {{-13640, 3863}, true, {-13983, 5460}, false},
        {{-12648, 6402}}, {{-12021, 7514}}, {{-13163, 9499}}, {{-9967, 10081}}, {{-8121, 11620}}, {{-6251, 12723}},
        {{-6028, 15310}}, {{-4206, 13538}, true, {-3422, 14283}, false}, {{-2386, 13974}}, {{-427, 15414}},
        {{1973, 14038}, true, {2686, 14201}, false}, {{3290, 13789}}, {{4236, 13529}}, {{6218, 12740}},
        {{8504, 11342}}, {{9966, 10082}, true, {12650, 10617}, false}, {{11657, 8067}}, {{14729, 7408}},
        {{13146, 5305}}, {{15177, 4075}}, {{14012, 2154}, true, {10738, 822}, true}, {{14176, 0}}};
    faded_notch_chord_between_bumps.d = 686;
    faded_notch_chord_between_bumps.entry = OFF_POLY;
    v.push_back({"grow past a faded notch between bumps runs along its offset's chord",
                 faded_notch_chord_between_bumps});
    /* An island grown by 247 through the polygon entry: the offset of an
     * arc of radius 564 (radius 811) is cut at both ends
     * by the offsets next to it.  Its centre, fitted again through the
     * rounded ends at each cut, walked 2.2 units off the input's and the
     * second crossing was found on that circle: the arc's middle came 2.4
     * nearer the input than the distance. */
    OffCase trimmed_arc_on_circle;
    trimmed_arc_on_circle.edges = {
        {{4891, -82}}, {{5410, -777}}, {{5365, -1042}}, {{5190, -1712}}, {{4433, -1803}}, {{4635, -2896}},
        {{4441, -3185}}, {{3541, -3599}, true, {3193, -3897}, true}, {{3595, -4116}}, {{2917, -4621}}, {{2292, -4203}},
        {{2392, -5871}}, {{1275, -4916}}, {{824, -5403}}, {{193, -4606}}, {{-116, -5833}},
        {{-676, -6004}, true, {-878, -5477}, true}, {{-1408, -5281}, true, {-1793, -5650}, false}, {{-1894, -5126}},
        {{-2507, -4856}}, {{-3285, -4691}, true, {-2392, -3579}, true}, {{-3766, -3961}}, {{-3946, -3781}},
        {{-4530, -3057}}, {{-4972, -2268}}, {{-5276, -1425}}, {{-4806, -842}}, {{-6174, -686}}, {{-6371, -207}},
        {{-5461, 217}}, {{-4862, 926}}, {{-5128, 1891}, true, {-5992, 2752}, false}, {{-4776, 2657}}, {{-5043, 3384}},
        {{-4365, 3289}}, {{-3748, 3978}}, {{-3258, 4388}}, {{-2523, 4848}, true, {-2219, 5160}, true}, {{-2395, 5558}},
        {{-1331, 5301}}, {{-524, 6272}, true, {-849, 5472}, true}, {{14, 5465}, true, {930, 6061}, false},
        {{837, 4972}, true, {1061, 4618}, true}, {{1467, 4718}}, {{2392, 4914}, true, {2741, 5031}, false},
        {{2832, 4674}}, {{3321, 4340}}, {{3703, 4019}}, {{4359, 3296}, true, {4793, 4082}, false}, {{5043, 3220}},
        {{4994, 2219}}, {{4477, 1428}}, {{5619, 1103}, true, {5777, 745}, false}, {{5437, 551}},
        {{5465, 0}, true, {5072, 704}, true}};
    trimmed_arc_on_circle.d = 247;
    trimmed_arc_on_circle.entry = OFF_POLY;
    v.push_back({"grow keeps a long arc's offset cut at both ends on its circle", trimmed_arc_on_circle});
    /* An island shrunk by 8536 through the enlarge entry: a notch arc of
     * radius 23716 grows to 32252 and is cut at both ends; refitted at
     * each cut its centre walked 2.2 units off and the middle of the
     * offset came 2.1 nearer the input than the distance. */
    OffCase trimmed_notch_on_circle;
    trimmed_notch_on_circle.edges = {
        {{238312, -1798}}, {{268902, -30433}}, {{207362, -37994}}, {{227888, -69735}},
        {{213215, -85363}, true, {221524, -93680}, false}, {{214767, -103300}}, {{209755, -113130}},
        {{181975, -126689}, true, {189358, -136856}, false}, {{186021, -148970}}, {{178512, -157890}},
        {{163822, -173084}}, {{166814, -198355}}, {{123794, -166113}},
        {{120826, -192122}, true, {110927, -213496}, true}, {{117429, -236135}, true, {131944, -194213}, true},
        {{87614, -195924}}, {{86333, -234890}}, {{65121, -219583}}, {{58313, -231074}}, {{28528, -255398}},
        {{8177, -248235}, true, {-24602, -248570}, false}, {{-22064, -215888}, true, {-39154, -218759}, true},
        {{-48546, -233322}, true, {-77008, -282352}, false}, {{-76634, -225661}}, {{-105510, -213690}},
        {{-122144, -204638}}, {{-135655, -195942}}, {{-154579, -181387}}, {{-175573, -177573}}, {{-204406, -165456}},
        {{-198919, -131252}}, {{-205016, -121508}}, {{-186015, -97858}}, {{-216984, -98558}}, {{-242557, -94323}},
        {{-230406, -60900}}, {{-232559, -52078}}, {{-235949, -33525}}, {{-238196, -7629}},
        {{-268000, 27017}, true, {-262413, 31926}, true}, {{-263996, 39193}}, {{-234070, 44801}}, {{-227431, 71211}},
        {{-217973, 96350}}, {{-212265, 108349}}, {{-204049, 123125}, true, {-224910, 158073}, false},
        {{-184962, 150283}}, {{-184827, 194610}}, {{-155918, 180237}}, {{-159635, 220530}}, {{-123059, 225213}},
        {{-89072, 221047}}, {{-77850, 225245}}, {{-51917, 243356}, true, {-47694, 246099}, false}, {{-42834, 244782}},
        {{-17122, 237703}, true, {-1108, 226319}, true}, {{14793, 237859}},
        {{28982, 236550}, true, {40618, 246969}, false}, {{48305, 233372}}, {{72427, 227046}},
        {{109346, 240392}, true, {126856, 224397}, false}, {{128456, 200736}},
        {{127064, 165458}, true, {147946, 157640}, true}, {{160979, 175731}},
        {{167723, 169306}, true, {175152, 166234}, false}, {{177832, 158655}, true, {203209, 166122}, false},
        {{222307, 147819}}, {{184912, 90083}}, {{226466, 74223}}, {{211668, 54480}}, {{215177, 32641}},
        {{206990, 17738}}, {{238148, 9027}}, {{238319, 0}, true, {237404, -895}, true}};
    trimmed_notch_on_circle.d = -8536;
    trimmed_notch_on_circle.entry = OFF_ENLARGE;
    v.push_back({"shrink keeps a wide notch's offset cut at both ends on its circle", trimmed_notch_on_circle});
    /* An island shrunk by 3815 through the enlarge entry: the side before
     * a bump arc of radius 10778 (cut in two at its top) crosses the
     * offset of the bump's first piece 8 units before that piece's end,
     * where the line began.  Closing there, those 8 units were taken as
     * the side's new end: carried along the circle, the end stood 6.7
     * units off the side's offset line and the outline cut 1.5 into the
     * material beyond the distance. */
    OffCase side_closing_short_of_arc_top;
    side_closing_short_of_arc_top.edges = {
        {{61370, -3791}}, {{58962, -17438}}, {{55493, -26480}, true, {53661, -27933}, true}, {{53521, -30268}},
        {{47810, -38663}}, {{42998, -51456}}, {{31117, -53032}}, {{23365, -56874}, true, {19386, -56258}, true},
        {{16631, -59195}}, {{2163, -61449}}, {{-2194, -61448}}, {{-13582, -59968}}, {{-18769, -46579}},
        {{-34168, -51120}}, {{-55549, -50192}}, {{-57853, -34067}}, {{-57156, -22667}}, {{-46367, -14110}},
        {{-61363, -3898}}, {{-60882, 8605}, true, {-50489, 4382}, true}, {{-48647, 15448}}, {{-57160, 22658}},
        {{-41529, 23852}}, {{-35657, 33760}}, {{-39937, 46751}}, {{-32834, 45795}},
        {{-27175, 55156}, true, {-30174, 81741}, false}, {{-15181, 59583}, true, {-11116, 65080}, false},
        {{-5457, 61244}}, {{1489, 51491}}, {{8950, 74271}, true, {11852, 63891}, true}, {{20788, 57866}},
        {{36039, 65986}}, {{39053, 47493}}, {{35304, 34941}}, {{49839, 36009}}, {{57114, 22774}}, {{73549, 12212}},
        {{65721, 0}}};
    side_closing_short_of_arc_top.d = -3815;
    side_closing_short_of_arc_top.entry = OFF_ENLARGE;
    v.push_back({"shrink closing a few units short of an arc piece's end keeps the side on its line",
                 side_closing_short_of_arc_top});
    /* An island shrunk by 310 through the polygon entry: a spike (a side,
     * then a bump arc of radius 409) ends in a sharp notch tip.  The bump's
     * offset, of radius 99, is too small to keep and lies wholly beyond the
     * side's offset; joined straight from that offset's end to the next
     * side's, the outline crossed the notch 52 units inside the round
     * about its tip, 19 outside the input. */
    OffCase spike_into_notch_tip;
    spike_into_notch_tip.edges = {
        {{3866, -274}}, {{4173, -1440}}, {{3122, -2297}}, {{2294, -3124}}, {{1855, -4164}}, {{539, -2876}},
        {{-111, -3874}}, {{-826, -3787}}, {{-1188, -3689}}, {{-2238, -3164}}, {{-3000, -2454}}, {{-4386, -2003}},
        {{-3744, -1001}}, {{-2665, -30}, true, {-3874, -704}, false}, {{-3816, 679}}, {{-4029, 2116}},
        {{-4179, 2815}}, {{-2062, 1898}, true, {-2824, 2394}, false}, {{-2057, 2883}}, {{-1997, 3846}},
        {{-1117, 3711}}, {{-790, 3794}}, {{-6, 4733}}, {{1102, 3716}}, {{2014, 3311}}, {{2624, 2852}},
        {{3107, 2317}}, {{2590, 896}, true, {3548, 1335}, false}, {{3862, 329}}, {{4540, 0}, true, {4132, 37}, true}};
    spike_into_notch_tip.d = -310;
    spike_into_notch_tip.entry = OFF_POLY;
    v.push_back({"shrink past a spike whose bump offset fades rounds the notch tip after it", spike_into_notch_tip});
    /* An island grown by 423 through the enlarge entry: a side runs into a
     * tip of about 1.4 degrees whose other side is a notch arc of radius
     * 479 (its offset, of radius 56, too small to keep); the side after the
     * notch has an offset that enters the round about the tip and ends
     * inside it.  Joined straight to that offset's start, the line cut the
     * tip's round 290 deep. */
    OffCase tip_before_faded_notch;
    tip_before_faded_notch.edges = {
        {{9942, -38}}, {{10713, -598}}, {{9715, -1774}, true, {8536, -3585}, true}, {{10426, -2537}},
        {{10227, -3248}, true, {8828, -3466}, true}, {{9704, -4579}}, {{9323, -5311}}, {{9074, -5727}},
        {{9667, -7004}, true, {9300, -5594}, true}, {{8369, -6715}}, {{7330, -7836}}, {{7322, -9879}},
        {{5656, -9118}}, {{4351, -9808}}, {{3106, -10271}, true, {2890, -10607}, false}, {{2533, -10427}},
        {{2094, -10524}}, {{1336, -10646}}, {{-380, -12049}}, {{-1558, -10616}}, {{-3038, -10291}},
        {{-3620, -10101}}, {{-3958, -9374}}, {{-4245, -8882}}, {{-5556, -9988}}, {{-5884, -8973}}, {{-7079, -8063}},
        {{-8563, -7563}, true, {-8216, -7004}, true}, {{-8574, -6451}, true, {-9930, -6548}, false},
        {{-9307, -5340}}, {{-8787, -3962}}, {{-10227, -3247}}, {{-12077, -2246}, true, {-14440, 2877}, false},
        {{-9885, -452}}, {{-10730, 17}}, {{-10145, 947}}, {{-10966, 2555}}, {{-10822, 3527}}, {{-10452, 4473}},
        {{-9337, 5287}}, {{-9384, 7219}, true, {-8528, 6854}, true}, {{-7773, 7397}, true, {-7277, 7294}, true},
        {{-7378, 7791}}, {{-6185, 7416}}, {{-5416, 7993}}, {{-5119, 9430}},
        {{-4460, 10364}, true, {-3723, 9907}, true}, {{-2958, 10314}, true, {-2249, 10117}, true}, {{-1690, 10596}},
        {{-1152, 10668}}, {{-561, 10715}, true, {-1545, 14208}, false}, {{1143, 11770}},
        {{1746, 8925}, true, {1598, 10228}, false}, {{2674, 10977}}, {{3383, 11681}}, {{3625, 10099}},
        {{5107, 9437}, true, {4967, 8606}, true}, {{5591, 8039}}, {{6913, 8206}}, {{7657, 7517}}, {{7726, 6316}},
        {{8839, 6083}}, {{8249, 4111}}, {{9176, 3320}, true, {11324, 5263}, false},
        {{10433, 2507}, true, {7888, 3069}, true}, {{9794, 1291}}, {{10730, 0}, true, {10349, -290}, false}};
    tip_before_faded_notch.d = 423;
    tip_before_faded_notch.entry = OFF_ENLARGE;
    v.push_back({"grow keeps the round of a sharp tip before a faded notch", tip_before_faded_notch});
    /* An island grown by 104: a side meets, at a closing corner, the
     * offset of a short side (54 units) nine units short of that offset's
     * end, so the short side's offset runs on 201 units for the next corner
     * to cut back.  Its start lies 1.5 units inside the offset circle (radius
     * 313) of the bump arc after it, 22 units along that offset from its
     * start; the run-on was cut at the circle's far crossing, 148 units on,
     * a chord of the bump's offset 7.5 units into the margin. */
    OffCase run_on_chord_along_arc;
    run_on_chord_along_arc.edges = {
        {{1523, -54}, true, {1322, -113}, true}, {{1510, -205}}, {{1308, -279}}, {{1382, -644}}, {{1197, -943}},
        {{1008, -1143}}, {{884, -1242}}, {{477, -1149}}, {{392, -1473}}, {{134, -1518}}, {{-14, -1524}},
        {{-176, -1514}}, {{-520, -1562}}, {{-507, -1200}}, {{-735, -938}}, {{-1034, -911}}, {{-1286, -818}},
        {{-1376, -655}}, {{-1483, -350}, true, {-1330, -157}, true}, {{-1524, -5}}, {{-1877, 335}}, {{-1475, 384}},
        {{-1350, 707}}, {{-1501, 1147}}, {{-913, 816}}, {{-1017, 1136}}, {{-667, 1158}, true, {-598, 1267}, true},
        {{-617, 1394}, true, {-575, 1547}, false}, {{-444, 1458}}, {{-65, 1264}}, {{80, 1201}}, {{308, 1493}},
        {{506, 1299}}, {{842, 1270}}, {{739, 929}, true, {974, 835}, true}, {{1208, 930}},
        {{1277, 832}, true, {1288, 738}, true}, {{1363, 681}}, {{1427, 534}}, {{1888, 327}}, {{1524, 0}}};
    run_on_chord_along_arc.d = 104;
    v.push_back({"grow past a short side's run-on keeps the bump offset it starts on", run_on_chord_along_arc});
    /* An island shrunk by 524 through the polygon entry: a notch arc of
     * radius 1312, a side, a notch arc of radius 504.  The side's offset
     * crosses the first notch's offset where the second's crosses too,
     * and runs on between the second notch and its offset.  Joined from
     * that crossing back to the second offset's start, the outline ran
     * along the second offset's circle backwards and out again over
     * itself, a ring crossing itself. */
    OffCase notches_crossing_at_spent_side;
    notches_crossing_at_spent_side.edges = {
        {{11929, -482}}, {{11829, -1610}}, {{11727, -2237}}, {{11614, -2762}},
        {{9644, -2994}, true, {8657, -6275}, true}, {{11914, -5213}}, {{11094, -5765}}, {{11921, -7075}},
        {{9877, -6707}}, {{9993, -7452}}, {{9057, -7778}}, {{8541, -8341}, true, {11222, -9003}, false},
        {{8625, -9942}}, {{6676, -8831}}, {{5547, -10571}}, {{5095, -12485}, true, {4571, -11489}, true},
        {{3447, -11430}, true, {2981, -11821}, false}, {{2385, -11698}}, {{1599, -12422}}, {{584, -11924}},
        {{-1085, -13370}}, {{-2091, -11078}}, {{-3720, -11344}}, {{-4824, -10920}}, {{-6151, -10232}},
        {{-6184, -8888}}, {{-8292, -8589}}, {{-9609, -7085}, true, {-9960, -5760}, false},
        {{-8593, -5656}, true, {-10253, -6410}, false}, {{-10961, -4730}, true, {-10128, -4136}, true},
        {{-10490, -3179}, true, {-12904, -4443}, false}, {{-12826, -1719}, true, {-13377, -383}, false},
        {{-11934, -313}}, {{-11935, 287}}, {{-13674, 2008}}, {{-10133, 2660}, true, {-9802, 3558}, true},
        {{-10492, 4222}}, {{-10913, 6669}}, {{-9134, 7687}}, {{-8050, 8816}},
        {{-6036, 8020}, true, {-6373, 9288}, false}, {{-5769, 10452}}, {{-4817, 10924}, true, {-4444, 11263}, false},
        {{-3941, 11269}}, {{-2231, 10550}}, {{-927, 11902}}, {{333, 11934}, true, {1152, 11461}, true},
        {{2049, 11761}}, {{2916, 9866}}, {{4799, 11666}}, {{5743, 9329}}, {{7133, 9573}}, {{8299, 8582}},
        {{9397, 7363}}, {{10921, 7483}}, {{10313, 6014}}, {{11113, 4362}}, {{11626, 2712}}, {{12494, 1398}},
        {{11938, 0}}};
    notches_crossing_at_spent_side.d = -524;
    notches_crossing_at_spent_side.entry = OFF_POLY;
    v.push_back({"shrink joins two notch offsets where a spent side's offset crossed them",
                 notches_crossing_at_spent_side});
    /* An island grown by 806: a side runs into a tip of 31 degrees whose
     * other side is a notch arc of radius 826 (its offset, of radius 20,
     * too small to keep); the corner after the notch closes onto a side
     * whose offset lies wholly inside the round about the tip, 271 and 579
     * units from it.  Joined straight to that offset's start, the line cut
     * the tip's round 783 deep. */
    OffCase tip_round_over_spent_side;
    tip_round_over_spent_side.edges = {
        {{17020, -231}}, {{17308, -1383}}, {{15179, -2590}}, {{14600, -4893}, true, {14938, -6698}, false},
        {{13366, -7646}}, {{10644, -7694}}, {{10625, -11146}}, {{8124, -13081}},
        {{6696, -13866}, true, {5564, -13838}, false}, {{5060, -12823}, true, {4332, -14412}, false}, {{2748, -15151}},
        {{971, -15368}}, {{-229, -18299}}, {{-1875, -12216}, true, {-2694, -14875}, false}, {{-5436, -14407}},
        {{-8227, -13017}}, {{-9694, -13377}}, {{-10934, -10842}}, {{-13194, -10554}}, {{-14803, -8856}},
        {{-17031, -5906}}, {{-15121, -2908}, true, {-15156, -1501}, false}, {{-13807, -1101}}, {{-13781, 1607}},
        {{-14717, 4530}, true, {-13941, 5031}, true}, {{-14219, 5912}, true, {-13550, 6118}, true}, {{-13837, 6757}},
        {{-12875, 8446}}, {{-12277, 9295}}, {{-11180, 10589}, true, {-9706, 10478}, true},
        {{-9703, 11957}, true, {-7306, 10211}, true}, {{-8186, 13043}, true, {-7328, 14134}, false},
        {{-5942, 14206}, true, {-5544, 14875}, false}, {{-4805, 14630}}, {{-2589, 15179}}, {{517, 15390}},
        {{3058, 16317}, true, {7032, 14543}, false}, {{3096, 12687}}, {{3941, 11879}}, {{5925, 14213}},
        {{7726, 12060}}, {{10199, 11537}}, {{11392, 10360}, true, {9070, 9264}, true}, {{11230, 7875}},
        {{12262, 6058}}, {{14677, 4658}, true, {12616, 3800}, true}, {{12920, 1588}},
        {{17016, 961}, true, {17333, 198}, false}, {{16531, 0}}};
    tip_round_over_spent_side.d = 806;
    v.push_back({"grow keeps the round of a tip over a side's offset spent inside it", tip_round_over_spent_side});
    /* An island grown by 211: a notch arc of radius 191 between two bumps,
     * its offset turned inside out.  The next bump's offset starts where
     * the circles about the notch's ends cross; the first bump's offset
     * ends on the circle about the notch's first end 72 units short of
     * there.  Joined straight, as offsets meeting at that crossing are,
     * the step cut that end's round 3 units deep. */
    OffCase bite_round_short_of_crossing;
    bite_round_short_of_crossing.edges = {
        {{2984, -613}}, {{2887, -975}}, {{2520, -1712}}, {{2236, -2070}}, {{1723, -2513}, true, {1449, -2446}, true},
        {{1375, -2719}, true, {1238, -2852}, false}, {{1047, -2861}, true, {820, -2826}, true},
        {{647, -2977}, true, {367, -3713}, false}, {{-52, -3046}}, {{-582, -2991}}, {{-929, -2358}}, {{-1346, -2733}},
        {{-1533, -2633}}, {{-1647, -2290}}, {{-2298, -2502}, true, {-2503, -2221}, true}, {{-2838, -2316}},
        {{-1947, -1126}}, {{-2839, -1106}}, {{-2591, -794}}, {{-3003, -516}}, {{-3044, -136}}, {{-3531, 511}},
        {{-2791, 1221}}, {{-2355, 1933}}, {{-1877, 2400}}, {{-1563, 2616}, true, {-1330, 2636}, true}, {{-1175, 2811}},
        {{-464, 3685}}, {{2, 3047}}, {{380, 2743}}, {{1409, 3348}}, {{1511, 2646}}, {{2514, 2892}}, {{2251, 2054}},
        {{2529, 1700}}, {{2788, 1229}}, {{2726, 440}}, {{3047, 0}}};
    bite_round_short_of_crossing.d = 211;
    bite_round_short_of_crossing.entry = OFF_ENLARGE;
    v.push_back({"grow rounds a bite's first end up to the crossing the next offset starts on",
                 bite_round_short_of_crossing});
    /* An island grown by 110 through the polygon entry: a side meets, at
     * a closing corner, the offset of a short side (161 units) 4.8 units
     * short of that offset's end, so the short side's offset runs on 201
     * units for the next corner to cut back.  The side before crosses the
     * offset circle (radius 300) of the bump arc after the short side 3.6
     * units before that corner, which lies 3.5 units inside the circle; the
     * run-on was cut at the circle's far crossing, 150 units on, a chord of
     * the bump's offset 8.7 units into the margin. */
    OffCase run_on_inside_arc_offset;
    run_on_inside_arc_offset.edges = {
        {{2470, -200}}, {{2455, -338}}, {{2369, -728}}, {{1905, -801}}, {{2134, -1259}, true, {2841, -1389}, false},
        {{2142, -1557}}, {{1639, -1672}}, {{1544, -1938}}, {{1231, -1756}}, {{1202, -1915}, true, {1015, -1946}, true},
        {{1006, -2135}, true, {804, -2118}, false}, {{692, -1949}}, {{623, -2398}}, {{223, -2468}}, {{-195, -2470}},
        {{-500, -1983}}, {{-895, -2310}, true, {-1086, -2326}, false}, {{-1196, -2170}}, {{-1320, -2097}},
        {{-1282, -1702}}, {{-1543, -1596}}, {{-1997, -1466}}, {{-2419, -1599}},
        {{-2145, -1239}, true, {-1779, -392}, true}, {{-2536, -920}}, {{-2391, -648}}, {{-2463, -269}}, {{-2059, 85}},
        {{-2807, 562}}, {{-2328, 849}}, {{-2463, 1065}, true, {-2111, 939}, true}, {{-1830, 1185}}, {{-1821, 1681}},
        {{-1723, 2078}, true, {-1744, 2257}, false}, {{-1628, 2394}}, {{-1303, 2319}},
        {{-983, 2720}, true, {165, 3102}, false}, {{-676, 2232}}, {{-280, 2072}}, {{-45, 2058}},
        {{448, 2869}, true, {1262, 2581}, false}, {{459, 2263}, true, {462, 2070}, true},
        {{637, 1990}, true, {697, 1996}, false}, {{726, 1943}}, {{1166, 2187}, true, {1332, 2083}, false},
        {{1210, 1929}}, {{1541, 1711}}, {{1880, 1614}}, {{2132, 1263}}, {{1991, 991}}, {{2289, 949}}, {{2032, 613}},
        {{2451, 363}}, {{2478, 0}}};
    run_on_inside_arc_offset.d = 110;
    run_on_inside_arc_offset.entry = OFF_POLY;
    v.push_back({"grow drops a short side's run-on lying inside the next bump's offset", run_on_inside_arc_offset});
    /* An island grown by 549: a side runs into a bump arc of radius 4,842
     * at a corner closing by 2.2 degrees.  The side's offset crosses the
     * arc offset's circle 2.9 units before that offset's start; the arc
     * run back ten units along its circle and re-centred on its rounded
     * ends still missed that crossing, and the side's offset was joined at
     * the far one, 390 units on, a chord of the bump's offset 1.1 units
     * past the allowance. */
    OffCase grazing_side_into_wide_bump;
    grazing_side_into_wide_bump.edges = {
        {{8383, -286}}, {{8311, -1132}}, {{8133, -2051}, true, {3348, -1309}, true}, {{7371, -4004}}, {{7582, -7184}},
        {{6232, -8345}}, {{4005, -7370}}, {{2980, -7841}}, {{1360, -8277}}, {{526, -7230}}, {{-655, -8362}},
        {{-2717, -7936}}, {{-3942, -7404}}, {{-5398, -7880}}, {{-6150, -5704}}, {{-6718, -5023}},
        {{-7224, -4263}, true, {-7668, -3363}, false}, {{-7408, -2394}}, {{-8206, -1740}, true, {-9200, 850}, false},
        {{-6522, 127}}, {{-9025, 1242}}, {{-7783, 3128}}, {{-7446, 3861}}, {{-7168, 4357}},
        {{-6231, 5615}, true, {-6673, 7159}, false}, {{-5314, 8015}}, {{-3249, 7733}}, {{-1486, 8255}}, {{-120, 9830}},
        {{1589, 7487}}, {{4710, 9476}}, {{5415, 6406}}, {{6445, 5369}}, {{7504, 3747}, true, {8137, 3370}, false},
        {{7956, 2656}}, {{8347, 830}}, {{8388, 0}, true, {9085, -155}, false}};
    grazing_side_into_wide_bump.d = 549;
    v.push_back({"grow meets a wide bump's offset where the side's offset grazes it before its start",
                 grazing_side_into_wide_bump});
    /* A hole shrunk by 13,351 through the polygon entry: its last two
     * edges (the line's) are bumps narrower than the distance (radii 11,857
     * and 10,000) whose offsets turn inside out, each end between them
     * standing out as a tip.  The row of the two was not taken as it ran
     * to the line's end: the line stopped at the crossing of the first
     * one's end lines, and the closing joined that straight to the first
     * record across the rounds of the later ends, a loop turning the
     * wrong way that was dropped, and the result kept only a small lens. */
    OffCase bite_row_at_line_end;
    bite_row_at_line_end.edges = {
        {{200975, -17180}, true, {167390, -39720}, false}, {{159756, 0}}, {{198418, 36281}},
        {{202333, 84138}, true, {181429, 77765}, false}, {{175807, 98883}}, {{202511, 149734}}, {{144062, 159960}},
        {{102680, 173617}}, {{69058, 189518}}, {{53270, 194547}}, {{21097, 200601}},
        {{-13960, 201224}, true, {-20774, 191520}, false}, {{-29509, 199538}, true, {-37124, 193057}, false},
        {{-46599, 196251}}, {{-61012, 192259}}, {{-104489, 172534}}, {{-127990, 155899}}, {{-201248, 152017}},
        {{-197650, 90274}}, {{-230225, 56859}}, {{-199377, 30576}}, {{-201580, -7191}}, {{-200325, -23579}},
        {{-192531, -60149}}, {{-227222, -105759}}, {{-176384, -97850}, true, {-158808, -62994}, false},
        {{-126932, -85528}}, {{-151287, -133410}}, {{-122261, -160432}},
        {{-85647, -182621}, true, {-58002, -155208}, false}, {{-55111, -194033}}, {{-22155, -200487}},
        {{26587, -199948}}, {{31911, -148380}}, {{75656, -168068}},
        {{142011, -204863}, true, {118537, -172130}, false}, {{144177, -141064}}, {{186660, -116513}},
        {{229078, -107780}}, {{195244, -50654}, true, {207235, 1528}, true},
        {{161872, -26913}, true, {169736, 24908}, false}};
    bite_row_at_line_end.hole = true;
    bite_row_at_line_end.d = 13351;
    bite_row_at_line_end.entry = OFF_POLY;
    v.push_back({"hole shrink rounds a row of bites that ends the line onto its start", bite_row_at_line_end});
    /* A hole grown by 935 through the polygon entry: an arc of radius 994
     * ends in a side of 4 units.  The fold pass dropped that side and
     * carried the arc's end on over it, which moved the refitted centre by
     * 2 units and grew the radius by 2: the arc's offset (radius 59) ran 3
     * units nearer the input than the distance. */
    OffCase arc_refit_over_short_side;
    arc_refit_over_short_side.edges = {
        {{13295, -4}}, {{13295, 0}}, {{12800, 3591}}, {{9689, 5603}}, {{10546, 8095}}, {{8491, 10229}},
        {{6690, 11488}}, {{4120, 11069}}, {{1340, 14990}}, {{-2352, 13085}},
        {{-5406, 12146}, true, {-6779, 12500}, true}, {{-7231, 11156}}, {{-7692, 8685}}, {{-9895, 8879}},
        {{-15137, 7665}}, {{-13046, 2560}}, {{-9898, 279}}, {{-11244, -488}},
        {{-14194, -3510}, true, {-11766, -3081}, false}, {{-10689, -5299}}, {{-11276, -7042}}, {{-9998, -8762}},
        {{-7659, -10867}}, {{-4904, -12357}}, {{-4021, -16548}}, {{-544, -13283}}, {{2365, -13082}},
        {{4520, -10647}, true, {5474, -11931}, true}, {{6956, -11330}}, {{7347, -7321}}, {{9960, -5703}},
        {{12185, -5317}, true, {14607, -3151}, true}, {{11460, -3959}}, {{13167, -1838}, true, {13608, -947}, true}};
    arc_refit_over_short_side.hole = true;
    arc_refit_over_short_side.d = -935;
    arc_refit_over_short_side.entry = OFF_POLY;
    v.push_back({"hole grow keeps a short side after an arc whose refit would leave its circle",
                 arc_refit_over_short_side});
    /* An island grown by 263 through the enlarge entry: a bump arc of
     * radius 448, then a notch arc of radius 356 whose offset (93) is too
     * short to keep, ending at a tip where the side after it turns off.
     * The line starts on that tip's mitre leg, which leaves the notch
     * offset's end; the closing must run the bump's offset to where it
     * crosses the notch offset and on along that offset to the leg.
     * Bridged from the bump offset's end to the leg instead, it cut 39
     * units into the material within the distance of the notch. */
    OffCase faded_notch_before_start_leg;
    faded_notch_before_start_leg.edges = {
        {{4278, -623}, true, {4393, -1511}, true}, {{5209, -1878}}, {{3519, -1856}},
        {{3309, -2317}, true, {2524, -2796}, true}, {{3317, -3261}}, {{3042, -3518}, true, {2945, -4214}, false},
        {{2258, -4066}}, {{1320, -4460}}, {{919, -5537}}, {{-11, -5671}}, {{-561, -4617}, true, {-796, -3644}, true},
        {{-1416, -4430}}, {{-1993, -4832}}, {{-2177, -4110}}, {{-3028, -3530}}, {{-3645, -2889}},
        {{-3811, -2665}, true, {-4897, -3467}, false}, {{-4702, -2131}}, {{-4416, -1460}},
        {{-4615, -575}, true, {-3634, -173}, true}, {{-4649, 134}, true, {-4347, 388}, true}, {{-4599, 692}},
        {{-4385, 1551}, true, {-4264, 1657}, true}, {{-4281, 1817}}, {{-3993, 2385}}, {{-3428, 3143}}, {{-2806, 3709}},
        {{-2153, 4123}}, {{-1388, 4439}, true, {-1148, 4061}, true}, {{-741, 4249}, true, {-611, 4580}, false},
        {{-260, 4644}}, {{589, 4614}}, {{1419, 4429}, true, {1775, 3860}, false}, {{1334, 3354}},
        {{2227, 4083}, true, {2345, 3531}, true}, {{2900, 3636}}, {{3277, 3301}}, {{3255, 2901}}, {{4596, 2661}},
        {{5148, 1661}}, {{3791, 546}}, {{5630, 0}}};
    faded_notch_before_start_leg.d = 263;
    faded_notch_before_start_leg.entry = OFF_ENLARGE;
    v.push_back({"grow closing past a faded notch runs along its offset to the start's leg",
                 faded_notch_before_start_leg});
    /* An island grown by 942 through the enlarge entry: a side into a
     * notch tip (56 degrees), a side of 1,775, then a bump arc of radius
     * 1424 at a corner closing by 5 degrees.  The first side's offset
     * crosses the second's 26 units before its end, all but where both
     * cross the bump's offset circle: what is left of the second lies a
     * unit inside that circle and goes, the first joining the bump's
     * offset there; kept, it was prolonged to the circle's far crossing,
     * and the bump's offset lost 10 degrees to a chord. */
    OffCase spent_side_inside_bump_offset;
    spent_side_inside_bump_offset.edges = {
        {{24025, -1151}}, {{23765, -3708}}, {{23543, -4924}, true, {24198, -6713}, false}, {{22715, -7909}},
        {{19977, -9548}}, {{18868, -11250}}, {{19190, -14501}}, {{17756, -16225}}, {{16723, -17288}},
        {{15959, -17996}}, {{14346, -19306}}, {{13416, -19964}}, {{12704, -23249}}, {{9954, -21896}}, {{9643, -25175}},
        {{6270, -23221}}, {{3427, -23807}}, {{1835, -22753}}, {{-106, -24052}}, {{-2288, -26207}}, {{-5427, -22224}},
        {{-7066, -22991}}, {{-9418, -19318}}, {{-13959, -22976}}, {{-14835, -18933}}, {{-15966, -17990}},
        {{-19195, -16571}}, {{-16906, -12958}}, {{-22361, -13196}}, {{-20032, -10356}},
        {{-21797, -10171}, true, {-21778, -8747}, true}, {{-22776, -7732}}, {{-23688, -4172}}, {{-20318, -2583}},
        {{-24048, 483}}, {{-21459, 2029}}, {{-25913, 5792}}, {{-22485, 8542}}, {{-24077, 12393}}, {{-20932, 11849}},
        {{-19367, 14263}}, {{-17162, 16852}}, {{-14802, 16751}}, {{-14321, 19325}}, {{-12420, 20598}},
        {{-9816, 20882}, true, {-8662, 21397}, true}, {{-8252, 22593}}, {{-5710, 23365}}, {{-4043, 24959}},
        {{-1368, 24014}}, {{940, 24034}}, {{2692, 23902}}, {{4978, 23532}}, {{7166, 19161}}, {{10285, 21743}},
        {{11155, 19841}, true, {10591, 16813}, true}, {{12725, 19034}}, {{14258, 19371}}, {{18192, 18375}},
        {{17645, 16346}}, {{19738, 13746}, true, {20106, 12452}, false}, {{19498, 11252}}, {{19680, 8772}},
        {{22593, 8253}}, {{23588, 4706}, true, {23160, 3355}, true}, {{23954, 2181}}, {{24053, 0}}};
    spent_side_inside_bump_offset.d = 942;
    spent_side_inside_bump_offset.entry = OFF_ENLARGE;
    v.push_back({"grow drops a spent side's offset a unit inside the next bump's offset",
                 spent_side_inside_bump_offset});
    /* An island shrunk by 2231: a notch arc of radius 2608 runs into a
     * bump arc of radius 2696 at a corner turning by about two degrees.
     * Their offsets, of radii 4839 and 465, all but touch (as rounded they
     * overlap or part by a fraction of a unit), the notch's running on 95
     * units past the touching point and the bump's starting 9 past it.
     * With no crossing found, the notch offset's end was bridged back to
     * the bump offset's start, a ring crossing itself. */
    OffCase touching_notch_and_bump_offsets;
    touching_notch_and_bump_offsets.edges = {
        {{50358, -58}}, {{47302, -5114}, true, {48283, -7531}, false}, {{46613, -9534}, true, {44808, -11536}, true},
        {{45421, -14161}}, {{42544, -21300}, true, {42694, -25059}, false}, {{39338, -26760}}, {{35752, -31391}},
        {{32086, -35131}}, {{26989, -39182}}, {{23563, -41333}}, {{19185, -43538}}, {{11861, -46076}},
        {{4999, -47314}, true, {-5964, -56480}, false}, {{-1013, -43075}}, {{-6578, -47121}},
        {{-13188, -45713}, true, {-16381, -42596}, false}, {{-16194, -38137}},
        {{-25651, -40071}, true, {-27394, -36490}, true}, {{-31319, -35816}},
        {{-36153, -30929}, true, {-36641, -28440}, true}, {{-38931, -27350}}, {{-41374, -23491}}, {{-49663, -17174}},
        {{-46574, -9723}}, {{-47532, -2092}}, {{-51389, 1694}}, {{-52077, 10671}}, {{-45543, 13765}}, {{-43204, 19927}},
        {{-39502, 26519}}, {{-37378, 29436}}, {{-39205, 34463}, true, {-33645, 33890}, true}, {{-29340, 37454}},
        {{-20103, 34257}}, {{-20028, 43157}}, {{-13818, 50369}}, {{-4357, 47378}},
        {{2300, 42400}, true, {3526, 46649}, false}, {{7941, 46910}}, {{13737, 48064}}, {{13565, 36980}},
        {{26624, 46601}}, {{25735, 40017}, true, {29908, 58661}, false}, {{34295, 40066}, true, {34416, 30517}, true},
        {{40657, 37745}, true, {45077, 31406}, false}, {{40247, 25374}, true, {46036, 24326}, false}, {{43640, 18953}},
        {{46304, 10933}}, {{47121, 6573}}, {{47504, 2641}}, {{47578, 0}, true, {48955, -673}, true}};
    touching_notch_and_bump_offsets.d = -2231;
    v.push_back({"shrink joins a notch and a bump offset where their circles touch", touching_notch_and_bump_offsets});
    /* An island shrunk by 533: a side runs into a bump arc of radius 637,
     * the highest edge, which the line starts and ends on, split at its
     * top.  The offset of the half before the top (93 by 56 units) was
     * too short to seed the line, so the start joined the side's offset
     * straight onto the other half's, across the corner before the arc;
     * the pass, offsetting that half at its end, crossed that step, and
     * the rest closed as a sliver twisted over itself. */
    OffCase split_top_bump_after_side;
    split_top_bump_after_side.edges = {
        {{8234, -496}, true, {6949, -710}, true}, {{8164, -1180}}, {{7712, -2927}}, {{7395, -3655}}, {{6748, -4745}},
        {{5769, -5896}}, {{5019, -8525}}, {{3078, -7653}}, {{1886, -8031}, true, {2387, -10468}, false}, {{253, -9188}},
        {{-1065, -6314}}, {{-2253, -7935}, true, {-2453, -7564}, true}, {{-2832, -7748}, true, {-3545, -8500}, false},
        {{-3513, -7464}}, {{-4762, -8385}}, {{-4663, -6805}}, {{-5728, -5936}},
        {{-6931, -4472}, true, {-8379, -7091}, false}, {{-9413, -4283}}, {{-7967, -2140}}, {{-7368, -311}},
        {{-8135, 1370}}, {{-6800, 2396}, true, {-7646, 2579}, false}, {{-7501, 3433}}, {{-8966, 4868}}, {{-4970, 4004}},
        {{-5779, 5886}}, {{-4116, 7149}}, {{-2861, 7737}}, {{-1671, 8078}}, {{-1093, 8176}, true, {-527, 7883}, true},
        {{-5, 8249}}, {{2103, 7977}}, {{2970, 7696}}, {{4318, 7028}}, {{5674, 5988}}, {{5679, 4489}}, {{7273, 3892}},
        {{7736, 2864}}, {{6865, 1764}}, {{8149, 1281}}, {{8249, 0}, true, {8431, -254}, false}};
    split_top_bump_after_side.d = -533;
    v.push_back(
        {"shrink starts the line on a bump split at its top whose halves are short", split_top_bump_after_side});
    /* An island shrunk by 4,088 through the contour enlarge: a notch arc
     * (radius 15,796), then two bumps (radii 3,803 and 2,658, their offsets
     * gone) meeting in a V, then a side.  The line started at that side,
     * whose offset begins 3,311 from the V's tip, seeded by the notch's
     * offset mitred across both bumps onto it; the one loop reached beyond
     * the box a shrink keeps within and was dropped, and the empty result
     * was taken as the answer at the full distance, so the retry at a
     * tenth less cut the margin by 409 everywhere. */
    OffCase empty_start_across_bumps;
    empty_start_across_bumps.edges = {
        {{86701, -12689}}, {{103578, -26582}}, {{95871, -37205}}, {{97364, -46111}, true, {75148, -17232}, true},
        {{79933, -53352}}, {{76193, -69066}, true, {60788, -62999}, true}, {{66303, -78610}}, {{55631, -86491}},
        {{52926, -98893}}, {{46820, -104693}}, {{31116, -112115}}, {{18661, -101130}},
        {{10614, -102288}, true, {-679, -107356}, true}, {{3638, -118957}, true, {12855, -100365}, true},
        {{-7782, -102543}}, {{-23099, -115099}}, {{-25832, -99540}}, {{-36708, -96063}}, {{-40632, -82016}},
        {{-57173, -85480}}, {{-66068, -78807}}, {{-70830, -74556}}, {{-71416, -56148}},
        {{-92480, -60265}, true, {-95278, -54093}, false}, {{-89031, -51468}},
        {{-81100, -37962}, true, {-85713, -21588}, true}, {{-96917, -34389}}, {{-103696, -32212}},
        {{-108701, -24600}}, {{-117165, -19562}}, {{-102601, -6969}}, {{-92306, 1133}}, {{-101573, 16074}},
        {{-99505, 25966}}, {{-85332, 32102}}, {{-90121, 49536}}, {{-81446, 62786}, true, {-90673, 72885}, false},
        {{-83729, 84670}}, {{-71580, 91796}}, {{-55667, 77814}, true, {-53623, 86833}, false}, {{-45953, 91999}},
        {{-31440, 85467}, true, {-36634, 100385}, false}, {{-20841, 100704}, true, {-17191, 99636}, true},
        {{-14110, 101865}, true, {-11753, 100637}, true}, {{-9742, 102375}}, {{3638, 92076}}, {{17299, 91520}},
        {{30102, 98333}}, {{37819, 95631}}, {{50818, 89404}}, {{68906, 92631}}, {{76998, 77715}},
        {{71055, 65613}, true, {86801, 32715}, true}, {{93546, 68558}}, {{91026, 47852}}, {{94826, 39795}},
        {{89484, 21894}}, {{117056, 18245}}, {{102837, 0}, true, {90726, -1203}, true}};
    empty_start_across_bumps.d = -4088;
    empty_start_across_bumps.entry = OFF_ENLARGE;
    v.push_back({"shrink whose start mitres across two faded bumps starts again", empty_start_across_bumps});
    /* An island shrunk by 174 through the contour enlarge: a spike whose
     * tip is a side of 84 units, too short to keep.  The offset of the side
     * before the tip ran 147 units past its crossing with the offset of the
     * side after it, the piece standing for the tip ran 73 units back, and
     * the side after was joined on that piece's line prolonged, past the
     * crossing: the sliver left passed 31 units from the input, the loop
     * holding the whole outline was dropped, and the retry at a tenth less
     * cut the margin by 17 everywhere. */
    OffCase spike_tip_piece_back;
    spike_tip_piece_back.edges = {
        {{4274, -84}}, {{3581, -566}, true, {3499, -1279}, true}, {{4158, -994}}, {{4464, -1534}}, {{3754, -1467}},
        {{3885, -1785}}, {{3690, -2159}}, {{2974, -2072}}, {{3039, -2536}, true, {2664, -2770}, true},
        {{2890, -3150}, true, {1848, -3220}, true}, {{2663, -3873}}, {{1724, -3556}},
        {{1389, -4043}, true, {1516, -3015}, true}, {{742, -3703}}, {{429, -4253}, true, {108, -4040}, true},
        {{-201, -4270}}, {{-474, -3673}}, {{-795, -3663}}, {{-1226, -4310}}, {{-1595, -3966}}, {{-1762, -3895}},
        {{-2141, -3700}}, {{-2476, -3485}}, {{-2874, -3165}, true, {-2727, -2747}, true}, {{-3144, -2897}},
        {{-2844, -2231}, true, {-3235, -1842}, true}, {{-3716, -2113}}, {{-3849, -1860}}, {{-3930, -1682}},
        {{-4452, -1665}, true, {-5000, -962}, false}, {{-4124, -1126}}, {{-4191, -845}}, {{-4252, -447}},
        {{-4274, -77}}, {{-3806, 244}, true, {-4173, 269}, false}, {{-4228, 632}, true, {-4655, 793}, false},
        {{-4751, 1239}}, {{-4028, 1432}}, {{-3849, 1861}}, {{-3284, 2156}}, {{-3228, 2803}}, {{-2672, 3027}},
        {{-2702, 3614}}, {{-2199, 3666}}, {{-1738, 3906}}, {{-1462, 4542}},
        {{-1245, 4755}, true, {-908, 4566}, false}, {{-898, 4180}}, {{-723, 4611}}, {{-325, 4263}}, {{-100, 4274}},
        {{424, 3620}}, {{1196, 4505}}, {{1656, 4241}}, {{1904, 3827}, true, {2265, 3788}, false}, {{2471, 3488}},
        {{2939, 3104}}, {{3086, 2958}}, {{2963, 2585}}, {{3324, 2366}}, {{4417, 2228}}, {{3893, 1766}},
        {{4460, 1324}, true, {4458, 584}, false}, {{3722, 509}}, {{4275, 0}}};
    spike_tip_piece_back.d = -174;
    spike_tip_piece_back.entry = OFF_ENLARGE;
    v.push_back({"shrink past a spike's faded tip joins the sides' offsets where they cross", spike_tip_piece_back});
    /* An island grown by 142: a bump arc (radius 185) into a notch arc
     * (radius 171, turning 140 degrees) into a side, both corners of the
     * notch closing.  The notch's offset (radius 29) is too short to keep
     * and stands as its chord, and the next side's offset passes within
     * half a unit of that chord's end, so no crossing of the two was
     * found; the join then mitred the bump's offset onto the next side's
     * offset 200 units back along its line, and the outline cut the
     * material round the notch 18 units deep. */
    OffCase faded_notch_next_through_end;
    faded_notch_next_through_end.edges = {
        {{3258, -243}}, {{2977, -692}}, {{2575, -845}}, {{2664, -1143}}, {{2859, -1581}}, {{2589, -1994}},
        {{2179, -2072}}, {{2450, -2799}}, {{2059, -3073}}, {{1463, -2602}}, {{1233, -3026}}, {{875, -2786}},
        {{817, -3615}}, {{291, -3254}}, {{-230, -3537}}, {{-636, -3205}}, {{-1087, -3081}}, {{-1448, -3153}},
        {{-1815, -2717}, true, {-2042, -3107}, false}, {{-2145, -2668}}, {{-2163, -2449}},
        {{-1997, -1979}, true, {-2296, -1665}, true}, {{-2671, -1882}}, {{-2873, -1556}}, {{-3339, -1210}},
        {{-3166, -808}, true, {-3030, -534}, true}, {{-3251, -323}}, {{-3267, -50}}, {{-3007, 439}}, {{-3111, 999}},
        {{-3014, 1261}, true, {-3261, 1695}, false}, {{-2764, 1742}, true, {-2700, 2038}, false}, {{-2473, 1838}},
        {{-2472, 2137}}, {{-2356, 2765}}, {{-1807, 2722}}, {{-1605, 2846}, true, {-1444, 2816}, true},
        {{-1375, 2964}, true, {-2357, 3801}, false}, {{-1098, 3518}}, {{-664, 2778}},
        {{-500, 2994}, true, {-412, 2832}, true}, {{-232, 2790}, true, {-65, 2821}, false}, {{83, 2736}}, {{305, 3253}},
        {{722, 3186}}, {{1159, 2800}}, {{1676, 2805}, true, {1444, 3594}, false},
        {{2086, 3080}, true, {841, 3169}, true}, {{1762, 2327}, true, {2027, 1919}, true}, {{2294, 2326}},
        {{2469, 2140}}, {{2647, 1916}}, {{2567, 1481}}, {{2953, 1399}}, {{3141, 899}}, {{3202, 650}}, {{2710, 249}},
        {{2760, 122}}, {{3267, 0}}};
    faded_notch_next_through_end.d = 142;
    v.push_back({"grow past a faded notch whose next offset passes through its chord's end runs along that chord",
                 faded_notch_next_through_end});
    /* An island shrunk by 236: a notch arc (radius 462) into a bump arc
     * (radius 268), whose offset (radius 32) is too short to keep.  The
     * notch's offset crosses it 90 units before its own end, which lies
     * 165 from the bump; the step from there to the short offset's end
     * kept that depth, the loop holding the whole outline was dropped as
     * too near the input, and the retry at a tenth less cut the margin by
     * 24 everywhere. */
    OffCase notch_past_short_bump;
    notch_past_short_bump.edges = {
        {{6759, -37}}, {{6131, -440}}, {{5821, -833}, true, {5658, -1150}, true}, {{5999, -1254}}, {{6646, -2341}},
        {{6286, -2485}}, {{5955, -3197}}, {{5486, -3948}}, {{5180, -4342}, true, {4972, -4359}, true},
        {{4983, -4567}}, {{4334, -5187}}, {{3621, -5161}}, {{3666, -5678}}, {{3229, -6290}}, {{2428, -6308}},
        {{1965, -6467}}, {{1219, -6648}}, {{438, -7173}}, {{76, -6758}}, {{-831, -6708}}, {{-1126, -6665}},
        {{-1557, -5899}}, {{-2733, -7117}}, {{-3103, -6005}}, {{-3801, -5589}}, {{-5018, -5748}}, {{-4107, -4266}},
        {{-4897, -4104}, true, {-5031, -3460}, true}, {{-5619, -3756}, true, {-5137, -3221}, true},
        {{-5781, -2898}, true, {-6220, -2755}, false}, {{-6351, -2313}, true, {-6323, -2046}, true},
        {{-6502, -1847}, true, {-5438, -1953}, true}, {{-6232, -1237}, true, {-7362, -2474}, false}, {{-7532, -807}},
        {{-6757, -148}}, {{-6135, 620}}, {{-6683, 1010}}, {{-6505, 1835}}, {{-6268, 2529}},
        {{-6167, 2765}, true, {-6652, 3098}, false}, {{-6531, 3674}}, {{-4963, 3680}},
        {{-5568, 4715}, true, {-5149, 5166}, false}, {{-4558, 4991}}, {{-4122, 4863}},
        {{-3709, 5651}, true, {-4011, 6412}, false}, {{-3303, 6825}}, {{-2591, 6242}}, {{-2036, 7076}},
        {{-1290, 6635}}, {{-841, 6080}}, {{-563, 6735}}, {{-86, 7153}, true, {499, 6710}, false}, {{497, 5976}},
        {{831, 6066}}, {{1819, 6510}, true, {2104, 6118}, true}, {{2570, 6251}},
        {{3190, 5959}, true, {3563, 6505}, false}, {{4164, 6231}}, {{4162, 5325}}, {{3993, 4658}}, {{4776, 4783}},
        {{4866, 3757}}, {{5506, 3920}}, {{5696, 3639}, true, {7500, 3268}, false}, {{5718, 2802}}, {{6421, 2111}},
        {{6057, 1370}, true, {5863, 519}, true}, {{6734, 580}}, {{6759, 0}}};
    notch_past_short_bump.d = -236;
    notch_past_short_bump.entry = OFF_POLY;
    v.push_back({"shrink cuts a notch's offset where it crosses a short bump's offset", notch_past_short_bump});
    /* An island grown by 112 through the contour enlarge: a side, a short
     * side (232 units) and a bump (radius 141), both corners closing.  The
     * side before crossed the short side's offset six units short of its
     * end, 8.6 units inside the bump's offset circle, which it had entered
     * 15.5 units before; the run-on left there was cut where it leaves
     * the circle again, a chord cutting the bump's offset 21 units deep. */
    OffCase short_side_into_bump_run_on;
    short_side_into_bump_run_on.edges = {{{1043, -182}}, {{1304, -596}}, {{1197, -788}}, {{902, -749}}, {{1268, -1249}},
        {{686, -1258}, true, {631, -1365}, false}, {{513, -1338}}, {{218, -1417}}, {{-132, -1427}}, {{-447, -1362}},
        {{-603, -1300}}, {{-1218, -1372}, true, {-1747, -962}, false}, {{-1078, -945}}, {{-886, -623}}, {{-1583, -793}},
        {{-1365, -437}}, {{-1417, -217}}, {{-1421, 185}}, {{-1011, 272}}, {{-1186, 424}, true, {-1169, 564}, true},
        {{-1275, 656}}, {{-1471, 1020}}, {{-1321, 1103}}, {{-829, 1169}}, {{-486, 1135}}, {{-256, 1410}}, {{-88, 1431}},
        {{240, 1632}}, {{433, 1366}}, {{770, 1529}}, {{981, 1045}}, {{1277, 1115}}, {{1206, 775}}, {{1720, 717}},
        {{963, 223}}, {{1428, 125}}, {{1715, 0}}};
    short_side_into_bump_run_on.d = 112;
    short_side_into_bump_run_on.entry = OFF_ENLARGE;
    v.push_back({"grow past a short side into a bump drops the run-on entering its offset steeply",
                 short_side_into_bump_run_on});
    /* A polygon grown by 173: a side, a notch arc (radius 187, its offset
     * of radius 14 kept as a chord of 26 units), then a notch of radius
     * 164 that the offset turns inside out, the two notches meeting in a
     * tip.  The chord was left running on 206 units for the next corner to
     * cut back, ending 73 units from the tip, and the step from there to
     * the next side's offset cut the tip's round 110 deep. */
    OffCase chord_run_on_into_bite;
    chord_run_on_into_bite.edges = {
        {{3280, -367}}, {{3254, -551}}, {{3644, -1226}, true, {3640, -1554}, false}, {{3323, -1640}},
        {{2473, -1539}}, {{3024, -2526}}, {{2233, -2431}, true, {2138, -2592}, false},
        {{1962, -2655}, true, {1914, -2812}, false}, {{1751, -2798}}, {{1494, -2943}}, {{1300, -3034}},
        {{960, -3721}}, {{371, -2803}}, {{140, -2674}, true, {28, -3119}, false}, {{-409, -2979}}, {{-728, -3220}},
        {{-922, -2600}}, {{-1811, -3384}}, {{-1699, -2103}}, {{-1850, -1895}}, {{-2495, -1827}}, {{-3045, -1877}},
        {{-2906, -1565}, true, {-2530, -1203}, true}, {{-2964, -913}}, {{-3599, -575}},
        {{-2920, -156}, true, {-3447, -353}, false}, {{-3761, 113}, true, {-3232, -245}, true},
        {{-3081, 376}, true, {-3392, 487}, false}, {{-3211, 764}}, {{-2997, 1382}}, {{-3307, 2218}}, {{-2379, 2289}},
        {{-2187, 3027}}, {{-1787, 2775}}, {{-1623, 2874}, true, {-1154, 2583}, true},
        {{-1057, 3127}, true, {-771, 3169}, false}, {{-775, 2880}, true, {-1126, 3993}, false}, {{-191, 3295}},
        {{121, 3299}}, {{690, 3228}}, {{993, 2495}, true, {1578, 2197}, true}, {{1673, 2846}}, {{2170, 2487}},
        {{2487, 2170}}, {{2842, 1679}}, {{2985, 1409}}, {{3116, 1089}, true, {3073, 905}, true},
        {{3209, 773}, true, {3137, 659}, true}, {{3249, 584}}, {{3294, 215}}, {{3301, 0}}};
    chord_run_on_into_bite.d = 173;
    chord_run_on_into_bite.entry = OFF_POLY;
    v.push_back({"grow past a kept notch chord before a bite rounds the tip between them", chord_run_on_into_bite});
    /* An island grown by 103: a bump's tip, a side of 538 down into a
     * pocket, a side of 111 and a side of 195 up to a corner standing out.
     * Both corners of the 111-unit side close (by 92 and 13 degrees) and
     * the three offsets meet all but in a point: the middle offset ends 4
     * units past its corner with the first, so it ran on 201 units, past
     * the next offset's end, and was not taken as spent; the next corner
     * was cut at the run-on's end and a step back joined it to the next
     * offset's end, 32 units inside the margin. */
    OffCase spent_run_on;
    spent_run_on.edges = {
        {{1769, -333}}, {{1672, -668}}, {{1697, -1007}}, {{1408, -1122}}, {{972, -1040}, true, {1124, -1180}, false},
        {{1148, -1386}}, {{920, -1778}}, {{609, -1694}}, {{426, -1749}}, {{269, -1780}}, {{9, -1800}},
        {{-123, -1796}}, {{-261, -1781}}, {{-295, -1418}}, {{-641, -1804}},
        {{-733, -1644}, true, {-848, -1646}, true}, {{-912, -1742}}, {{-1152, -1383}}, {{-1000, -967}},
        {{-1121, -898}}, {{-1296, -776}}, {{-1690, -620}}, {{-1767, -344}}, {{-2132, -216}}, {{-2126, -66}},
        {{-1664, 49}}, {{-1774, 305}}, {{-1840, 524}}, {{-1697, 601}}, {{-1609, 807}}, {{-1397, 1135}},
        {{-1315, 1229}}, {{-1127, 1560}}, {{-725, 1648}}, {{-624, 1688}}, {{-575, 2089}}, {{-146, 1794}},
        {{-33, 1800}, true, {68, 1704}, true}, {{176, 1791}}, {{562, 1710}, true, {838, 1582}, true}, {{873, 1884}},
        {{844, 1346}}, {{955, 1344}}, {{1150, 1385}}, {{1279, 1267}}, {{1125, 912}}, {{1494, 1005}}, {{1773, 911}},
        {{1735, 480}}, {{1655, 300}}, {{2196, 0}}};
    spent_run_on.d = 103;
    spent_run_on.entry = OFF_ISLAND;
    v.push_back({"grow drops a run-on offset spent by the next side's", spent_run_on});
    /* A polygon grown by 284: a side, two notch arcs (radius 369 and 407)
     * meeting in a corner that closes, and a tip of 36 degrees after the
     * second.  The notches' offset circles (radius 85 and 122) lie apart,
     * each inside the material that grows over the other, so the two
     * offsets do not meet; the second too short to keep, its corners were
     * given up and the join stepped from the first's end straight to the
     * next side's offset, across the tip's round 255 units deep. */
    OffCase notch_offsets_pass;
    notch_offsets_pass.edges = {
        {{5216, -44}}, {{5195, -470}}, {{4981, -1551}, true, {5821, -1616}, false}, {{5471, -2382}}, {{4416, -2776}},
        {{3738, -3639}}, {{3028, -4248}}, {{2464, -4598}}, {{2008, -4815}, true, {1450, -4281}, true},
        {{1332, -5044}, true, {1083, -4325}, true}, {{323, -4324}}, {{-594, -4653}}, {{-1345, -5040}},
        {{-2111, -5098}}, {{-2978, -4283}, true, {-3338, -4211}, false}, {{-3490, -3878}}, {{-4143, -3170}},
        {{-4474, -2682}}, {{-4865, -1884}}, {{-5113, -1034}}, {{-5631, -322}}, {{-5176, 654}}, {{-5130, 948}},
        {{-3933, 1371}, true, {-3865, 2174}, true}, {{-4440, 2738}}, {{-3911, 3452}},
        {{-3682, 4233}, true, {-3092, 3989}, true}, {{-2679, 4476}, true, {-1533, 3094}, true}, {{-1938, 4843}},
        {{-1216, 5914}}, {{-379, 5203}}, {{325, 4604}}, {{1120, 4478}}, {{2103, 4774}}, {{2604, 5112}},
        {{2674, 4479}}, {{3356, 3994}}, {{3576, 3103}}, {{4256, 3017}}, {{4692, 2888}}, {{3937, 1858}},
        {{4874, 1861}}, {{5028, 1390}}, {{4827, 298}, true, {4913, -61}, false},
        {{4549, 0}, true, {4898, 209}, false}};
    notch_offsets_pass.d = 284;
    notch_offsets_pass.entry = OFF_POLY;
    v.push_back({"grow past two notches whose offsets pass each other rounds the tip after them", notch_offsets_pass});
    /* An island grown by 1532: a side into a notch arc (radius 3548) at a
     * tip turning by 140 degrees, mitred 4222 units past the side's offset
     * end.  The offset of the notch's far side runs on through that mitre's
     * corner within 0.12 units and crosses its second leg 8 units past it;
     * the pocket was cut off there, and the 8-unit piece of the leg stayed
     * on the line with the offset running back through its start: a needle
     * whose tip touched the pocket's ring. */
    OffCase needle_through_mitre_corner;
    needle_through_mitre_corner.edges = {
        {{33525, -1815}}, {{28525, -6896}}, {{26651, -12285}}, {{25649, -14259}}, {{26519, -21398}}, {{20313, -21180}},
        {{16388, -24344}}, {{13995, -25794}}, {{9870, -27637}}, {{5306, -28863}},
        {{757, -29337}, true, {-1786, -26863}, false}, {{-951, -23414}}, {{-3462, -29141}}, {{-5988, -32105}},
        {{-8675, -28035}}, {{-13927, -25831}, true, {-14932, -25755}, false}, {{-15498, -24920}}, {{-19509, -21923}},
        {{-21767, -19682}}, {{-20195, -13255}}, {{-27280, -10817}}, {{-27155, -5825}}, {{-27151, -1953}},
        {{-25843, 2000}, true, {-35187, 683}, false}, {{-28431, 7271}}, {{-31434, 15404}}, {{-22184, 14075}},
        {{-23488, 17593}, true, {-28830, 20372}, false}, {{-22988, 21833}}, {{-16979, 23936}}, {{-15136, 25142}},
        {{-11431, 22938}}, {{-9046, 23529}}, {{-5987, 28729}}, {{-3240, 31516}}, {{730, 23277}}, {{3782, 29102}},
        {{10164, 29363}}, {{13758, 25922}}, {{18539, 28687}}, {{15971, 21229}},
        {{21057, 20440}, true, {24174, 19971}, false}, {{24047, 16821}}, {{25082, 15234}}, {{23603, 11856}},
        {{27439, 10407}, true, {31511, 9093}, false}, {{28765, 5812}}, {{25932, 0}}};
    needle_through_mitre_corner.d = 1532;
    needle_through_mitre_corner.entry = OFF_ISLAND;
    v.push_back({"grow whose next offset runs through a mitre's corner leaves no needle there",
                 needle_through_mitre_corner});
    /* An island shrunk by 779 through the contour enlarge: a side up into
     * two bumps (radii 1543 and 1268) whose corner opens, their offsets
     * joined by the mitre of their tangents.  The side's offset closed the
     * outline crossing the mitre's leg 0.4 units short of the joint and
     * passing a tenth of a unit outside it: the crossing, rounded, left a
     * stub of one unit back to the joint, and the ring crossed itself
     * there. */
    OffCase stub_past_mitre_joint;
    stub_past_mitre_joint.edges = {
        {{11099, -1139}}, {{12426, -2109}}, {{12069, -3633}}, {{9276, -4578}}, {{10026, -7638}}, {{8898, -8927}},
        {{7623, -10037}}, {{5405, -11386}}, {{2682, -12315}}, {{116, -12604}}, {{-2545, -12344}},
        {{-4189, -14511}, true, {-6827, -12475}, false}, {{-4379, -10214}}, {{-6134, -11011}}, {{-6594, -7673}},
        {{-7828, -5680}}, {{-10988, -6174}}, {{-12368, -5269}, true, {-13098, -4279}, false}, {{-12085, -3580}},
        {{-12576, -846}}, {{-12580, 779}, true, {-13575, 2256}, false},
        {{-12156, 3332}, true, {-11137, 4191}, false}, {{-9931, 3625}}, {{-8998, 4183}}, {{-8711, 4908}},
        {{-9288, 8521}}, {{-8448, 9354}}, {{-6109, 11024}}, {{-3051, 9037}},
        {{-3546, 13571}, true, {-3470, 12030}, true}, {{-1985, 12447}, true, {-1741, 11203}, true}, {{-682, 10506}},
        {{1133, 10693}}, {{2604, 9922}, true, {1991, 13916}, false}, {{5212, 11476}}, {{7098, 10416}},
        {{8844, 8980}}, {{11447, 7160}}, {{9217, 3078}}, {{9457, 1702}}, {{10188, 716}},
        {{9891, 0}, true, {9888, -1213}, true}};
    stub_past_mitre_joint.d = -779;
    stub_past_mitre_joint.entry = OFF_ENLARGE;
    v.push_back({"shrink closing past a mitre's joint drops the stub the rounded crossing leaves", stub_past_mitre_joint});
    /* A hole shrunk by 975 through the polygon entry: a notch arc
     * (radius 1,572) runs on tangentially into a side of 2,514 up to the
     * hole's highest vertex, a tip of 48 degrees, where the line starts.
     * The arc's offset and the side's end 2 units apart, their lines all
     * but parallel; the mitre at their crossing, 565 units along, cut the
     * side's offset in two, and the line's start lay on the first piece:
     * the closing stepped back from the second piece's end, the loop
     * turned the wrong way, and nothing was left of the hole. */
    OffCase tangent_split;
    tangent_split.edges = {
        {{25446, -1000}}, {{25465, 0}}, {{22611, 1804}}, {{27223, 3788}},
        {{27520, 5809}, true, {26385, 7386}, true}, {{24472, 7043}}, {{20066, 8732}}, {{22864, 13538}},
        {{19970, 15801}, true, {20132, 17207}, true}, {{18718, 17266}}, {{16897, 19052}}, {{14160, 21166}},
        {{13382, 24337}}, {{9973, 23432}, true, {8823, 24401}, true}, {{7319, 24391}}, {{5979, 24754}},
        {{4215, 25114}}, {{2717, 25320}}, {{591, 25459}}, {{-1376, 25428}}, {{-2373, 25355}},
        {{-5687, 24822}, true, {-7222, 25161}, true}, {{-8343, 24060}}, {{-10102, 25857}}, {{-10245, 23314}},
        {{-12708, 24640}}, {{-12096, 18733}, true, {-18931, 13740}, false}, {{-18214, 22174}}, {{-18075, 17938}},
        {{-19429, 16462}}, {{-18665, 14529}, true, {-20226, 14743}, true}, {{-21440, 13740}},
        {{-20057, 10246}, true, {-20782, 8819}, false}, {{-22351, 8503}, true, {-16947, 1470}, false},
        {{-24878, 5440}}, {{-28826, 3123}}, {{-25461, -497}}, {{-25315, -2761}},
        {{-25082, -4404}, true, {-24219, -4983}, false}, {{-24783, -5855}}, {{-26694, -8295}}, {{-23100, -10718}},
        {{-22065, -12713}}, {{-20247, -15445}}, {{-18016, -15714}}, {{-17672, -18335}}, {{-15508, -20199}},
        {{-13432, -21635}}, {{-9174, -20149}}, {{-8740, -23919}}, {{-5870, -24780}}, {{-2872, -26630}},
        {{693, -25456}}, {{3220, -22712}}, {{7160, -24438}}, {{7479, -21716}, true, {12698, -21932}, false},
        {{11199, -26935}}, {{11698, -22619}, true, {10190, -20879}, false}, {{11328, -18878}}, {{15299, -18716}},
        {{17787, -18224}}, {{22009, -18575}}, {{20433, -15198}}, {{21526, -13607}, true, {23778, -13688}, true},
        {{22576, -11782}}, {{22230, -8294}, true, {22000, -7187}, true}, {{20950, -6768}}, {{24830, -5651}},
        {{25375, -2145}}};
    tangent_split.hole = true;
    tangent_split.d = 975;
    tangent_split.entry = OFF_POLY;
    v.push_back({"hole shrink past an arc running on tangentially into a side keeps that side's offset whole",
                 tangent_split});
    /* A hole grown by 254 through the polygon entry: a bump arc (radius
     * 582), then two notch arcs (radii 270 and 364) meeting in a tip of 62
     * degrees, whose offsets keep a radius but are too short to keep; the
     * second is the line's last edge, the side after it the first.  The
     * closing bridged from the bump's offset to the line's start at the
     * second notch offset's end by one arc, which cut the tip's round 41
     * units deep. */
    OffCase two_faded_at_line_end;
    two_faded_at_line_end.edges = {
        {{5851, -417}}, {{5866, 0}, true, {5696, 354}, false}, {{5820, 726}, true, {6026, 2457}, true},
        {{4670, 1362}, true, {5300, 1536}, true}, {{5448, 2173}}, {{5297, 2519}}, {{4693, 2767}}, {{4233, 3528}},
        {{3943, 4343}}, {{3470, 4729}}, {{2930, 5081}}, {{2901, 5664}}, {{2244, 5419}}, {{1681, 5619}},
        {{1267, 5727}}, {{539, 5841}}, {{-334, 5856}, true, {-623, 5351}, false},
        {{-1021, 5776}, true, {-1277, 5863}, true}, {{-1473, 5678}, true, {-1572, 6028}, true}, {{-1900, 6185}},
        {{-2787, 5915}}, {{-3596, 5477}, true, {-1987, 4979}, false}, {{-3176, 3786}}, {{-4666, 5033}},
        {{-4864, 4295}}, {{-4739, 3457}}, {{-5199, 2715}}, {{-5060, 1961}},
        {{-6441, 1960}, true, {-5901, 1922}, false}, {{-5690, 1423}}, {{-5117, 873}}, {{-5534, 655}}, {{-6693, 428}},
        {{-6610, -246}, true, {-6395, -843}, true}, {{-5842, -531}, true, {-6916, -525}, true}, {{-6142, -1270}},
        {{-6091, -1778}}, {{-4641, -1699}}, {{-5241, -2634}}, {{-4845, -3306}, true, {-5053, -3917}, true},
        {{-4409, -3869}}, {{-3754, -4507}}, {{-2634, -4452}}, {{-2223, -5428}},
        {{-1658, -6112}, true, {-499, -6209}, true}, {{-981, -5151}, true, {1314, -5250}, false}, {{-477, -6689}},
        {{50, -5865}, true, {80, -5120}, false}, {{824, -5169}}, {{1235, -5734}, true, {1593, -5286}, false},
        {{2139, -5462}}, {{2270, -4921}}, {{3504, -5328}}, {{3353, -4365}, true, {3275, -4154}, false},
        {{3490, -4088}}, {{4383, -3898}, true, {4692, -3743}, true}, {{4775, -3407}}, {{4598, -2504}},
        {{5730, -2405}, true, {5873, -2067}, true}, {{5555, -1884}}, {{5774, -1031}}};
    two_faded_at_line_end.hole = true;
    two_faded_at_line_end.d = -254;
    two_faded_at_line_end.entry = OFF_POLY;
    v.push_back({"hole grow past two faded notch arcs that end the line rounds the tip between them",
                 two_faded_at_line_end});
    /* An island grown by 108: a notch arc (radius 224) into a bump arc
     * (radius 152), the corner between them opening by 10 degrees.  The
     * mitre of the two offsets' tangents has legs of 9 units each; both
     * merged into the notch's offset, which was refitted to the bump
     * offset's start with its radius 2 units larger and cut the margin
     * 1.6 deep. */
    OffCase mitre_legs_into_notch;
    mitre_legs_into_notch.edges = {
        {{1758, -74}}, {{1689, -494}}, {{1549, -834}, true, {1510, -1055}, false},
        {{1316, -1168}, true, {1173, -1220}, true}, {{1115, -1361}}, {{1120, -1609}, true, {888, -1334}, true},
        {{676, -1625}}, {{322, -1730}}, {{21, -1481}}, {{-281, -1593}}, {{-445, -1702}},
        {{-506, -1434}, true, {-734, -1378}, true}, {{-941, -1487}}, {{-1251, -1237}}, {{-1504, -1184}},
        {{-1738, -1092}}, {{-1613, -702}}, {{-1386, -432}}, {{-1731, -318}},
        {{-1758, -84}, true, {-1734, 75}, false}, {{-1580, 121}}, {{-2075, 307}}, {{-1897, 640}}, {{-1633, 1040}},
        {{-1395, 1073}}, {{-1153, 1329}, true, {-952, 1194}, true}, {{-713, 1235}}, {{-704, 1613}}, {{-325, 1319}},
        {{-73, 2064}}, {{114, 2146}}, {{288, 1861}}, {{526, 1679}}, {{817, 1559}}, {{1042, 1418}},
        {{1244, 1245}, true, {1159, 981}, true}, {{1434, 1020}, true, {1302, 869}, true}, {{1350, 675}},
        {{1641, 635}}, {{1548, 363}}, {{1457, 0}}};
    mitre_legs_into_notch.d = 108;
    mitre_legs_into_notch.entry = OFF_ISLAND;
    v.push_back({"grow keeps a notch offset's circle where a short mitre follows it", mitre_legs_into_notch});
    /* An island shrunk by 179 through the contour enlarge: a side of
     * 1,160 into a bump (radius 277, its offset of radius 98 too short to
     * keep, the outline's last edge), both of the bump's corners closing,
     * the first by half a degree.  The side's offset ends 2.2 units from
     * the bump's (rounded apart), so the closing found no meeting and
     * carried the side's end straight onto the first record's start, its
     * offset tilted 44 units into the margin. */
    OffCase side_into_last_faded_bump;
    side_into_last_faded_bump.edges = {
        {{5343, -131}}, {{5311, -599}}, {{4951, -874}}, {{4603, -1040}}, {{5112, -1559}, true, {4919, -1803}, false},
        {{4632, -1681}}, {{4750, -2449}}, {{4576, -2760}}, {{4153, -2821}}, {{4095, -3434}}, {{3915, -3638}},
        {{3873, -4279}}, {{3273, -4225}}, {{2790, -4262}}, {{2273, -4366}}, {{1782, -4703}}, {{1663, -5079}},
        {{1087, -5233}}, {{670, -5302}}, {{446, -5671}}, {{-156, -5342}}, {{-730, -5294}, true, {-832, -5326}, false},
        {{-920, -5265}}, {{-1493, -5132}}, {{-2088, -4920}}, {{-2654, -4639}},
        {{-3177, -4297}, true, {-3503, -4267}, false}, {{-3597, -3953}}, {{-3986, -3560}}, {{-4242, -3251}},
        {{-4618, -2689}}, {{-4670, -1966}, true, {-4421, -1774}, true}, {{-4413, -1460}}, {{-5168, -1360}},
        {{-5537, -1199}}, {{-5314, -566}, true, {-4976, -464}, true}, {{-5120, -142}}, {{-5120, 33}}, {{-5520, 249}},
        {{-5931, 603}}, {{-4602, 844}}, {{-4721, 1497}}, {{-4357, 1887}, true, {-4751, 2072}, false},
        {{-4720, 2506}, true, {-5035, 3070}, false}, {{-4389, 3049}}, {{-4591, 3438}},
        {{-4060, 3476}, true, {-3658, 3788}, true}, {{-4015, 4150}}, {{-3300, 4204}}, {{-2605, 4016}}, {{-2246, 4403}},
        {{-2105, 4693}}, {{-1827, 5022}}, {{-1287, 4644}}, {{-885, 5271}}, {{-361, 5332}, true, {-265, 5421}, false},
        {{-160, 5342}}, {{308, 5335}}, {{632, 4852}, true, {855, 4532}, true}, {{1238, 4609}},
        {{2039, 5449}, true, {2238, 5256}, true}, {{2432, 5454}}, {{2573, 4276}},
        {{3325, 4184}, true, {3719, 4953}, false}, {{3738, 4089}}, {{4410, 3878}}, {{3893, 3162}}, {{4413, 3015}},
        {{4703, 2538}}, {{4836, 2275}}, {{5085, 1646}}, {{5227, 1112}, true, {5640, 825}, false}, {{5327, 432}},
        {{4900, 0}, true, {5182, 140}, false}};
    side_into_last_faded_bump.d = -179;
    side_into_last_faded_bump.entry = OFF_ENLARGE;
    v.push_back({"shrink closing past a faded bump meets its offset where the side's ends a few units off",
                 side_into_last_faded_bump});
    /* An island shrunk by 146: a spike's tip of three sides, the middle
     * one 189 long, both its corners closing.  The first side's offset
     * crosses the middle one's 10 units before that offset ends; the rest,
     * shorter than a record, merged into the first side's offset and swung
     * its end 10 units off its line, and the third side's offset, which
     * spends that rest, met the first on the swung part. */
    OffCase spike_tip_rest_apart;
    spike_tip_rest_apart.edges = {
        {{3657, -42}}, {{3609, -595}}, {{3530, -957}}, {{3116, -1238}}, {{3305, -1566}, true, {3212, -1620}, true},
        {{3224, -1727}}, {{3035, -2042}}, {{3068, -2727}, true, {2639, -2375}, true}, {{2106, -2529}}, {{1756, -2870}},
        {{1662, -3258}}, {{1416, -3372}}, {{1112, -4053}}, {{725, -3585}}, {{454, -3629}, true, {302, -3564}, true},
        {{164, -3654}}, {{-153, -3654}}, {{-400, -3636}}, {{-636, -3057}}, {{-1295, -3421}}, {{-1625, -3104}},
        {{-1957, -3393}}, {{-2081, -2755}}, {{-2465, -2703}}, {{-2742, -2421}}, {{-2905, -2222}}, {{-3211, -1752}},
        {{-3849, -1775}}, {{-3521, -991}}, {{-3582, -742}}, {{-3158, -411}}, {{-3657, -48}, true, {-3559, 139}, true},
        {{-3642, 334}}, {{-3935, 527}, true, {-3912, 932}, false}, {{-3515, 1012}}, {{-3634, 1267}}, {{-3400, 1347}},
        {{-3025, 1538}}, {{-3104, 1934}, true, {-3141, 2274}, false}, {{-2807, 2345}}, {{-2704, 2463}},
        {{-1970, 2388}}, {{-2207, 2917}}, {{-1790, 3190}}, {{-1454, 3356}, true, {-1182, 3025}, true},
        {{-1205, 3453}, true, {-836, 3630}, true}, {{-1105, 3938}}, {{-548, 3799}}, {{-299, 3645}},
        {{-95, 3656}, true, {-9, 3622}, true}, {{77, 3657}}, {{380, 3638}}, {{591, 3610}}, {{747, 3091}},
        {{1132, 3904}}, {{1283, 3790}}, {{1537, 3319}}, {{1556, 2959}, true, {1952, 2017}, true}, {{2042, 3035}},
        {{2487, 3190}}, {{2503, 2667}}, {{2644, 2528}}, {{3100, 2670}}, {{2544, 1820}}, {{3224, 1727}}, {{3140, 1122}},
        {{3515, 1011}}, {{3573, 782}}, {{3911, 299}, true, {3991, -25}, false}, {{3658, 0}}};
    spike_tip_rest_apart.d = -146;
    spike_tip_rest_apart.entry = OFF_POLY;
    v.push_back({"shrink keeps a short rest of a side's offset apart at a steep tip", spike_tip_rest_apart});
    /* A polygon grown by 117 through the enlarge: a side, a notch arc of
     * radius 117.7 (its offset a point), a tip of 37 degrees, a notch arc
     * of radius 175 (its offset too short to keep), then a side, every
     * corner opening.  The line was left at the first notch's corner, 7
     * units short of the round about the tip, which was given up there,
     * and the two sides' offsets were mitred across both notches: the
     * tip's round lost 108 deep. */
    OffCase point_notch_before_tip;
    point_notch_before_tip.edges = {
        {{1298, -67}}, {{1293, -194}}, {{1100, -543}}, {{1425, -969}}, {{1024, -992}}, {{687, -1249}},
        {{507, -1333}}, {{165, -1873}}, {{-88, -1423}, true, {-198, -1465}, false},
        {{-292, -1395}, true, {-467, -1402}, false}, {{-603, -1292}}, {{-779, -1194}},
        {{-1114, -889}, true, {-1380, -669}, true}, {{-1511, -988}}, {{-1358, -434}}, {{-1228, -94}},
        {{-1422, 98}, true, {-1371, 519}, true}, {{-1784, 612}}, {{-1275, 638}, true, {-1234, 841}, true},
        {{-1411, 948}, true, {-1738, 1008}, false}, {{-1451, 1176}}, {{-848, 1146}}, {{-442, 902}},
        {{-422, 1362}}, {{-83, 1423}, true, {63, 1246}, true}, {{225, 1408}}, {{515, 988}, true, {1226, 175}, true},
        {{1172, 1254}}, {{1411, 1020}}, {{1315, 550}}, {{1394, 301}}, {{1126, 0}, true, {1279, 140}, false}};
    point_notch_before_tip.d = 117;
    point_notch_before_tip.entry = OFF_ENLARGE;
    v.push_back({"grow past a notch whose offset is a point rounds the tip after it", point_notch_before_tip});
    /* A polygon grown by 231 through the enlarge: a side closing by 10
     * degrees onto a bump of radius 317 whose top, 56 units on, is where
     * the line starts.  The half before the top was passed over for the
     * seed, and the side's offset, which enters the bump offset's circle
     * 20 units before its end, was joined to the other half's offset at
     * the circle's far crossing: the chord cut the bump's top 2.5 units
     * into the margin. */
    OffCase seed_past_split_top;
    seed_past_split_top.edges = {
        {{3286, -609}}, {{3631, -1576}}, {{3703, -1960}}, {{3700, -2693}, true, {3306, -3230}, false},
        {{2790, -2808}, true, {2420, -2836}, true}, {{2333, -3197}}, {{2026, -3400}, true, {1804, -3666}, false},
        {{1458, -3680}, true, {1305, -3623}, true}, {{1223, -3764}, true, {1016, -4517}, false}, {{506, -3925}},
        {{-309, -3106}}, {{-658, -3903}}, {{-1411, -4538}}, {{-1723, -3563}}, {{-2104, -3352}}, {{-2502, -3477}},
        {{-2205, -2109}, true, {-2777, -1808}, true}, {{-3350, -2108}}, {{-3871, -1772}}, {{-3746, -1277}},
        {{-4780, -856}, true, {-4052, -830}, true}, {{-3956, -108}}, {{-3875, 804}}, {{-3767, 1214}},
        {{-3543, 1764}}, {{-3985, 2547}}, {{-2345, 2190}}, {{-2344, 3189}}, {{-1635, 3604}}, {{-960, 3840}},
        {{-420, 3935}}, {{452, 3932}, true, {508, 3620}, true}, {{756, 3422}}, {{1293, 3741}}, {{2003, 3414}},
        {{2614, 2972}}, {{3037, 2538}}, {{3471, 1901}, true, {3409, 1403}, true}, {{3804, 1092}}, {{3900, 675}},
        {{3958, 0}}};
    seed_past_split_top.d = 231;
    seed_past_split_top.entry = OFF_ENLARGE;
    v.push_back({"grow starting on a split bump keeps its top where the side before enters it", seed_past_split_top});
    /* A hole grown by 112: a side of 120 between two corners closing, the
     * offsets of the three sides meeting all but at one point, the
     * crossing of the first two exactly on the third's line.  No crossing
     * was found ahead of the middle offset's rest, and the third offset,
     * taken as opening onto it, started at the rest's far end, 9 units
     * inside its own line: 7 units lost past the margin. */
    OffCase three_offsets_at_a_point;
    three_offsets_at_a_point.edges = {
        {{1411, -182}}, {{1635, 0}, true, {1755, 105}, true}, {{1623, 195}}, {{1819, 393}}, {{1237, 483}},
        {{1676, 972}}, {{1219, 1089}}, {{891, 1371}}, {{773, 1441}}, {{609, 1715}}, {{121, 1630}}, {{-258, 1614}},
        {{-716, 1598}}, {{-1168, 1599}, true, {-1753, 1322}, true}, {{-1119, 1192}}, {{-1702, 1087}}, {{-1590, 822}},
        {{-1588, 390}}, {{-1630, 130}}, {{-1389, -162}}, {{-1606, -305}}, {{-1493, -665}}, {{-1392, -857}},
        {{-1308, -981}}, {{-1122, -1189}}, {{-926, -1622}}, {{-501, -1556}, true, {-341, -1413}, false},
        {{-264, -1613}}, {{-184, -1998}}, {{20, -1635}}, {{447, -1572}}, {{586, -1526}}, {{836, -1140}},
        {{1148, -1164}}, {{1401, -842}}, {{1347, -630}}, {{1907, -708}}, {{1355, -288}}};
    three_offsets_at_a_point.hole = true;
    three_offsets_at_a_point.d = -112;
    three_offsets_at_a_point.entry = OFF_POLY;
    v.push_back({"hole grow where three side offsets meet at one point keeps the third on its line",
                 three_offsets_at_a_point});
    /* A polygon grown by 155 through the enlarge: a notch arc of radius
     * 311, a notch of radius 138 (its offset vanishes), then a notch of
     * radius 202 (its offset too short to keep) as the line's last edge,
     * before a tip of 11 degrees where the line starts.  The closing
     * bridged the first notch's offset to the side's offset after the tip
     * by one arc, which cut the tip's round 22 deep. */
    OffCase bite_faded_before_tip;
    bite_faded_before_tip.edges = {
        {{3062, -341}}, {{2486, -713}}, {{2340, -1101}}, {{2099, -1510}}, {{2269, -2069}}, {{1792, -1865}},
        {{1306, -2232}}, {{1045, -2365}, true, {750, -2210}, true}, {{610, -2513}},
        {{40, -2586}, true, {-332, -2561}, true}, {{-273, -2929}}, {{-414, -2553}}, {{-609, -2128}}, {{-865, -2437}},
        {{-843, -1942}}, {{-1480, -2121}, true, {-1654, -1968}, true}, {{-1840, -2105}}, {{-2056, -1569}},
        {{-2267, -1243}}, {{-2491, -696}}, {{-2583, -126}}, {{-2550, 432}}, {{-2907, 946}}, {{-2691, 1102}},
        {{-2092, 1520}}, {{-1940, 1710}}, {{-1938, 2317}}, {{-1499, 2107}, true, {-1313, 2356}, false},
        {{-1003, 2384}, true, {-940, 2507}, false}, {{-812, 2455}, true, {-817, 2657}, false}, {{-679, 2805}},
        {{-296, 2569}, true, {-810, 1929}, true}, {{-32, 2191}}, {{481, 2117}, true, {689, 2574}, false},
        {{1126, 2328}}, {{1604, 2029}}, {{1842, 1816}}, {{2035, 1596}}, {{2133, 1462}}, {{2220, 1326}}, {{2445, 842}},
        {{2520, 582}}, {{2586, 0}}};
    bite_faded_before_tip.d = 155;
    bite_faded_before_tip.entry = OFF_ENLARGE;
    v.push_back({"grow closing past a bite and a faded notch keeps the tip's round", bite_faded_before_tip});
    /* A polygon grown by 137: a side runs up into a needle tip of 3.4
     * degrees whose other edge is a notch arc (radius 252) turning back
     * past the side's reverse, and the line starts on that arc's offset.
     * The line's two ends lie on the tip's round 183 degrees apart, so the
     * straight gap between them passes 4 units beyond the tip: the closing
     * read its loop as turned the wrong way and stored nothing, and the
     * retries' answer lost 148 units of margin elsewhere. */
    OffCase tip_round_past_half;
    tip_round_past_half.edges = {
        {{2174, -214}}, {{2117, -542}}, {{2318, -915}}, {{1955, -976}}, {{1791, -1252}}, {{1251, -1134}},
        {{1789, -2057}}, {{1262, -1784}}, {{995, -1945}, true, {853, -2169}, true}, {{940, -2419}},
        {{644, -2547}, true, {-136, -2438}, false}, {{86, -1683}}, {{-323, -2161}}, {{-460, -2136}}, {{-906, -2465}},
        {{-1093, -2114}, true, {-1187, -1363}, true}, {{-1528, -2039}}, {{-1535, -1555}}, {{-1763, -1290}},
        {{-1939, -1008}}, {{-1682, -521}}, {{-2705, -157}}, {{-2413, 49}}, {{-1814, 393}}, {{-2186, 1057}},
        {{-1540, 1084}, true, {-1441, 1209}, false}, {{-1283, 1183}, true, {-1110, 1330}, true}, {{-1188, 1543}},
        {{-1113, 1880}}, {{-914, 1985}}, {{-438, 1841}}, {{-341, 2456}, true, {-95, 2402}, false}, {{35, 2185}},
        {{198, 2176}}, {{343, 2158}}, {{533, 2119}}, {{836, 2019}, true, {936, 3013}, false}, {{1325, 2093}},
        {{1405, 1673}}, {{1517, 1573}}, {{1624, 1461}}, {{1799, 1240}}, {{1568, 893}}, {{2048, 761}}, {{2468, 359}},
        {{2526, 0}}};
    tip_round_past_half.d = 137;
    tip_round_past_half.entry = OFF_POLY;
    v.push_back({"grow closing on a needle tip's round past a half turn stores its loop", tip_round_past_half});
    /* A polygon grown by 847 through the enlarge: a side runs down into a
     * tip opening by 135 degrees onto a notch arc too small to keep its
     * offset, past a slot to a bump of radius 1,223.  The tip's mitre leg,
     * 2,030 units, ends a unit outside the bump's offset, which crosses it
     * twice: in 20 degrees before the leg's end and out 3.5 units before
     * it, then the second leg by the joint.  Cut at the second leg, the
     * line kept the leg across the bump's offset, its margin cut by 60. */
    OffCase leg_across_bump;
    leg_across_bump.edges = {
        {{19129, -104}, true, {18111, -781}, true}, {{19067, -1544}}, {{18880, -3078}, true, {19155, -8272}, false},
        {{16261, -3950}}, {{18138, -6077}}, {{16303, -8259}}, {{12944, -9266}}, {{15205, -15389}}, {{12800, -18356}},
        {{8357, -17207}}, {{6382, -18033}}, {{4720, -15839}}, {{3574, -18792}, true, {2672, -17374}, true},
        {{2239, -18998}}, {{525, -19122}}, {{-1211, -19091}}, {{-3523, -18802}},
        {{-6619, -17948}, true, {-4767, -16135}, true}, {{-7352, -15956}}, {{-9735, -16467}}, {{-11598, -15212}},
        {{-12496, -14484}}, {{-12071, -11761}, true, {-12845, -11765}, false},
        {{-13027, -11013}, true, {-14347, -10096}, true}, {{-15484, -11233}}, {{-16300, -10012}}, {{-16882, -8995}},
        {{-20059, -7787}}, {{-18537, -4721}}, {{-19058, -1642}}, {{-19083, 1324}, true, {-21244, 237}, false},
        {{-21665, 2619}}, {{-18530, 4751}}, {{-16020, 6153}}, {{-16949, 8869}}, {{-16420, 9814}},
        {{-15428, 11309}, true, {-14299, 11829}, true}, {{-14001, 13035}}, {{-11486, 15297}}, {{-10338, 16095}},
        {{-8650, 16021}}, {{-7355, 17659}}, {{-4214, 15246}}, {{-4706, 21472}}, {{-984, 17177}}, {{1672, 19056}},
        {{4649, 20489}}, {{6764, 17893}}, {{10828, 19197}}, {{10492, 15995}, true, {10394, 14807}, true},
        {{11232, 13960}}, {{13776, 13272}}, {{14856, 12050}, true, {11825, 8513}, true}, {{16140, 10268}},
        {{17662, 7347}}, {{21152, 6996}}, {{18505, 4845}}, {{18888, 3024}}, {{19110, 854}, true, {18546, 154}, false},
        {{17661, 0}, true, {18318, -1135}, true}};
    leg_across_bump.d = 847;
    leg_across_bump.entry = OFF_ENLARGE;
    v.push_back({"grow past a tip whose mitre leg runs across the next bump's offset cuts it where it first crosses",
                 leg_across_bump});
    /* A hole grown by 753 past two sides meeting across a bump of radius
     * 654, whose offset vanishes: the second side's offset lies inside the
     * round about the bump's first end but for its last unit, and the
     * lines of the two sides' offsets cross 47 units past the first's end
     * and a unit past the second's.  Read as a corner whose offsets part,
     * it was bevelled back to the second's start, and the thin triangle
     * between the two was left out of the hole (23 units deep). */
    OffCase spent_past_end;
    spent_past_end.edges = {
        {{19249, -37}, true, {18760, 397}, true}, {{18240, 0}}, {{19222, 1030}}, {{16168, 3119}}, {{18523, 5236}},
        {{18621, 7524}, true, {17321, 6567}, false}, {{17426, 8178}}, {{18741, 9861}},
        {{16227, 10355}, true, {14688, 11990}, true}, {{12703, 10939}}, {{12766, 14407}}, {{10654, 16032}},
        {{8457, 14181}}, {{7914, 15723}}, {{6346, 19562}}, {{4868, 20623}}, {{3691, 20864}}, {{1557, 19186}},
        {{-1108, 19217}, true, {-2227, 20194}, true}, {{-3107, 18997}, true, {-4374, 18929}, true},
        {{-3838, 17779}, true, {-4618, 17883}, false}, {{-4919, 18610}}, {{-5994, 18292}}, {{-8568, 18277}},
        {{-9386, 16806}}, {{-10437, 14191}, true, {-11598, 17381}, true}, {{-12932, 14259}}, {{-14881, 12210}},
        {{-14693, 10133}}, {{-16295, 10247}, true, {-17191, 10754}, true}, {{-17568, 9796}},
        {{-17438, 8152}, true, {-18070, 7887}, true}, {{-17834, 7244}}, {{-18651, 4762}}, {{-19127, 2168}},
        {{-21474, 1495}}, {{-19229, -878}}, {{-17618, -2832}}, {{-19595, -4304}}, {{-20299, -6567}},
        {{-16825, -6710}}, {{-18950, -8599}}, {{-16728, -9524}}, {{-15813, -10976}}, {{-13679, -10732}},
        {{-13947, -13267}, true, {-13944, -13902}, true}, {{-13309, -13907}},
        {{-10605, -14210}, true, {-7787, -14459}, false}, {{-9017, -17007}}, {{-6634, -18070}}, {{-5105, -18560}},
        {{-4021, -18825}}, {{-1269, -19207}}, {{840, -19231}}, {{1870, -20005}}, {{4508, -21348}}, {{5939, -18310}},
        {{8083, -16505}}, {{9399, -16798}}, {{10746, -15971}}, {{12656, -14503}}, {{15694, -14008}},
        {{16053, -10623}}, {{16606, -9735}}, {{17341, -8357}}, {{16296, -6828}}, {{18680, -4647}}, {{21181, -2111}}};
    spent_past_end.hole = true;
    spent_past_end.d = -753;
    spent_past_end.entry = OFF_POLY;
    v.push_back({"grow of a hole past a vanished bump meets a side spent a unit past its end", spent_past_end});
    /* A hole grown by 1291 whose line starts on the top of a bump of
     * radius 2614: the side 62 units past the top closes onto the bump by
     * 12 degrees, and its offset crosses the offset of the half before the
     * top 46 units before it, spending the other half's.  Started with
     * that half's offset, the line joined the side's offset to its start,
     * 12 units off the side's offset line (10 deep into the margin). */
    OffCase top_half_spent;
    top_half_spent.edges = {
        {{16434, -2379}, true, {19850, -1429}, true}, {{16605, 0}}, {{16095, 4082}},
        {{16469, 7417}, true, {21816, 8352}, true}, {{16572, 9754}, true, {14651, 11589}, true},
        {{11997, 11480}, true, {8826, 1779}, false}, {{6528, 11723}, true, {4509, 13384}, false}, {{4447, 15998}},
        {{1389, 16547}}, {{-557, 13371}}, {{-4233, 14334}}, {{-4966, 12674}},
        {{-8237, 14418}, true, {-8815, 13390}, false}, {{-9987, 13265}}, {{-13286, 9960}},
        {{-13347, 6419}, true, {-12593, 2365}, false}, {{-15879, 4856}}, {{-16594, 592}}, {{-14450, -3092}},
        {{-15356, -6317}}, {{-14094, -8779}, true, {-11262, -12098}, false}, {{-13619, -15769}}, {{-5277, -10416}},
        {{-4785, -15900}}, {{-2231, -19317}}, {{2936, -20089}}, {{6972, -15070}}, {{10314, -18258}},
        {{10938, -12493}}, {{9343, -8539}, true, {11939, -11008}, true}, {{14349, -8357}},
        {{16034, -4318}, true, {17153, -3538}, true}};
    top_half_spent.hole = true;
    top_half_spent.d = -1291;
    top_half_spent.entry = OFF_POLY;
    v.push_back({"grow of a hole starting on a bump's top that the next side spends", top_half_spent});
    /* An island shrunk by 1,186: a side, then a bump arc of radius 2,272
     * (the highest edge, the line starting and ending at its top), then a
     * side of 7,894 leaving the arc's end 9 degrees off its tangent.  The
     * sides' offsets cross each other where the arc's offset would begin
     * between them: the piece of that offset left past the first side's
     * offset to start the line lies wholly within the band the side after
     * sweeps.  That side's offset was swung onto the piece's end, 15 units
     * off its line, and cut the margin by 8. */
    OffCase spent_start_piece;
    spent_start_piece.edges = {
        {{26436, -3364}}, {{26147, -5150}}, {{25553, -7567}, true, {26121, -8790}, false}, {{24929, -9421}},
        {{23696, -12195}}, {{21563, -15660}}, {{17970, -17470}}, {{16214, -21149}}, {{10847, -20035}},
        {{9457, -19957}}, {{10188, -24625}}, {{7981, -25426}, true, {5605, -24328}, true},
        {{3950, -26355}, true, {3364, -26814}, false}, {{2682, -26514}}, {{-754, -23828}},
        {{-4841, -26206}, true, {-8220, -31343}, false}, {{-8643, -25209}, true, {-8310, -33614}, false},
        {{-12897, -26563}, true, {-15979, -24954}, false}, {{-12916, -23310}}, {{-15579, -21621}},
        {{-14963, -16799}}, {{-17650, -17745}, true, {-16860, -15683}, true}, {{-18736, -14518}},
        {{-22879, -13665}}, {{-22282, -10917}}, {{-27384, -11838}}, {{-25569, -7511}}, {{-25991, -5889}},
        {{-26237, -4670}}, {{-22624, -2041}}, {{-26629, -1033}}, {{-24509, 2514}},
        {{-25828, 6567}, true, {-24357, 6847}, true}, {{-25466, 7853}}, {{-23711, 12165}}, {{-25739, 17367}},
        {{-19621, 18034}, true, {-20172, 20471}, false}, {{-17743, 19884}}, {{-16517, 20914}},
        {{-14405, 22421}, true, {-11747, 20666}, true}, {{-11894, 23848}}, {{-9276, 23535}}, {{-6139, 25933}},
        {{-4809, 26212}}, {{-980, 22468}}, {{256, 31116}, true, {303, 28844}, true}, {{2266, 29989}},
        {{5124, 22631}, true, {3747, 26092}, false}, {{7438, 25590}}, {{10003, 26989}, true, {9228, 23466}, true},
        {{12504, 21956}}, {{16390, 21013}}, {{21077, 19457}}, {{22707, 17720}}, {{19919, 11687}}, {{27470, 12263}},
        {{28558, 7310}}, {{26336, 4075}}, {{26551, 2288}}, {{23427, 0}}};
    spent_start_piece.d = -1186;
    v.push_back(
        {"shrink drops the start's piece of a split bump's offset that the next side sweeps", spent_start_piece});
    /* A polygon shrunk by 170: a notch arc (radius 328), a bump arc
     * (radius 234, the highest edge, split at its top) and a side of 801
     * turning 57 degrees off the bump's end.  The first half's offset
     * seeds the line, and the rest of the bump's offset past that join
     * lies within the band the side sweeps, as in the case before; dropped,
     * the closing read the top against the gap from the notch's offset to
     * the side's offset start, took the outline for a swallowtail, and the
     * retry at a tenth less cut the margin by 17. */
    OffCase spent_start_piece_own_half;
    spent_start_piece_own_half.edges = {
        {{3517, -450}}, {{3427, -911}}, {{3354, -1151}}, {{3263, -1388}}, {{3147, -2014}}, {{2870, -2083}},
        {{2521, -2494}}, {{2506, -2781}}, {{1874, -3010}}, {{1444, -3029}}, {{1244, -3768}}, {{580, -3498}},
        {{236, -3303}}, {{7, -3546}}, {{-220, -2992}}, {{-455, -3307}}, {{-726, -3471}}, {{-1363, -3273}},
        {{-1293, -2722}}, {{-2158, -3404}}, {{-2179, -2399}}, {{-2546, -2468}}, {{-2901, -2039}}, {{-3317, -1782}},
        {{-3204, -1519}}, {{-3668, -1099}}, {{-3163, -569}}, {{-3538, -234}, true, {-3267, 30}, true},
        {{-3533, 300}}, {{-3416, 950}}, {{-2913, 1123}, true, {-2838, 1319}, false},
        {{-2632, 1358}, true, {-3616, 1273}, false}, {{-2936, 1989}}, {{-2740, 2251}}, {{-2342, 2662}},
        {{-1978, 2943}}, {{-1547, 3191}}, {{-1042, 3389}}, {{-653, 3485}, true, {-416, 3711}, false},
        {{-134, 3543}, true, {85, 3626}, true}, {{159, 3848}}, {{362, 3073}}, {{751, 3148}}, {{1206, 3335}},
        {{1454, 2493}}, {{2581, 2990}}, {{2397, 2098}}, {{2791, 2187}}, {{2913, 2021}}, {{2645, 1564}},
        {{3273, 1364}, true, {3706, 1484}, false}, {{4015, 1157}}, {{3494, 604}}, {{3092, 0}}};
    spent_start_piece_own_half.d = -170;
    spent_start_piece_own_half.entry = OFF_POLY;
    v.push_back({"shrink past a bump split at its top keeps its own offset's start piece the side sweeps",
                 spent_start_piece_own_half});
    /* A hole grown by 15,534: an arc, a side and a notch arc close a slot
     * the grow fills, then a tip turning by 141 degrees from the notch
     * arc's end onto a side.  The mitre there, its first leg 43,500 long
     * along the notch offset's tangent, crossed the first arc's offset and
     * cut its rest off with the slot; the side's offset, prolonged back to
     * the mitre's corner, passed inside that rest, and a lens of the arc's
     * offset 600 deep was lost. */
    OffCase slot_tip_mitre;
    slot_tip_mitre.edges = {
        {{246517, -1759}}, {{188037, 0}, true, {221786, -8513}, true}, {{245970, 16518}},
        {{243039, 41303}, true, {223050, 113512}, true}, {{183414, 49930}},
        {{189449, 87341}, true, {203153, 160708}, true}, {{157889, 101364}}, {{184652, 163332}},
        {{150043, 195604}, true, {195398, 321867}, true}, {{104306, 223370}, true, {147713, 291046}, true},
        {{72777, 261912}}, {{18912, 245797}}, {{-6945, 246426}}, {{-31132, 277546}}, {{-78123, 267823}},
        {{-83967, 231783}}, {{-135009, 206268}}, {{-155047, 191662}, true, {-161345, 177480}, false},
        {{-176062, 172558}}, {{-227566, 143352}}, {{-248293, 88070}}, {{-244641, 30409}}, {{-189591, -3563}},
        {{-289115, -35538}}, {{-235284, -73589}, true, {-220680, -86009}, false},
        {{-223028, -105035}, true, {-301737, -184581}, true}, {{-195075, -150730}}, {{-168056, -180363}},
        {{-143715, -200299}}, {{-73595, -186218}}, {{-51613, -193433}, true, {-51272, -208181}, true},
        {{-39558, -217147}}, {{2733, -268173}}, {{32388, -244387}}, {{82706, -205066}}, {{129990, -252588}},
        {{136901, -205017}}, {{132308, -153039}}, {{196952, -193284}}, {{160391, -106910}}, {{223512, -104001}},
        {{286997, -75315}}, {{244460, -31829}, true, {223202, -15269}, false}};
    slot_tip_mitre.hole = true;
    slot_tip_mitre.d = -15534;
    slot_tip_mitre.entry = OFF_POLY;
    v.push_back({"hole grow past a slot grown shut rounds the tip after it", slot_tip_mitre});
    /* A polygon shrunk by 109 through the enlarge, whose line starts on
     * the short top of a tip (146 units between a side of 945 and one of
     * 486): the next side's offset leaves 7 units of the top's offset, and
     * the line starts past them.  Its last side's offset then ends 75
     * units from that start, within the closing's tolerance, and was run
     * on to it, 6.5 units off its own line (2 deep past the margin). */
    OffCase tip_piece_lost;
    tip_piece_lost.edges = {
        {{2882, -287}}, {{2821, -656}}, {{2788, -782}}, {{2746, -920}, true, {2414, -1350}, true}, {{2942, -1479}},
        {{2535, -1400}}, {{2265, -1597}, true, {2734, -1832}, false}, {{2211, -1870}}, {{2023, -2072}},
        {{1935, -2155}, true, {1868, -2298}, false}, {{1714, -2334}, true, {1545, -2253}, true},
        {{1559, -2440}, true, {1800, -2761}, false}, {{1423, -2900}}, {{835, -2647}}, {{730, -2802}},
        {{380, -2871}, true, {294, -3066}, false}, {{172, -2891}}, {{-17, -3202}}, {{-455, -3072}},
        {{-721, -2805}, true, {-877, -2991}, false}, {{-1108, -2916}}, {{-1269, -2956}}, {{-1280, -2598}},
        {{-1327, -2249}}, {{-2004, -2499}}, {{-1928, -2161}, true, {-1997, -1929}, false}, {{-1836, -1747}},
        {{-2283, -1782}}, {{-2433, -1571}}, {{-2632, -1207}}, {{-2449, -972}}, {{-2800, -739}},
        {{-2595, -331}, true, {-2925, -403}, false}, {{-2895, -67}, true, {-2622, 126}, true},
        {{-2875, 345}, true, {-2596, 497}, true}, {{-2800, 741}}, {{-2493, 1026}, true, {-2608, 1163}, false},
        {{-2569, 1337}}, {{-2720, 1671}}, {{-2622, 1975}}, {{-2148, 1942}, true, {-1730, 2116}, true}, {{-2118, 2350}},
        {{-1631, 2393}}, {{-1087, 2257}}, {{-1000, 2718}}, {{-837, 3043}}, {{-627, 2827}}, {{-493, 3102}},
        {{-29, 2896}}, {{324, 2878}}, {{462, 2436}}, {{1094, 3138}}, {{1214, 3055}},
        {{1316, 2580}, true, {1451, 2686}, false}, {{1618, 2646}}, {{1548, 2228}}, {{2111, 2240}}, {{2145, 1946}},
        {{2266, 1803}}, {{2431, 1573}, true, {2676, 1577}, false}, {{2810, 1372}}, {{2863, 1067}}, {{2785, 794}},
        {{2852, 504}}, {{2882, 280}}, {{2896, 0}}};
    tip_piece_lost.d = -109;
    tip_piece_lost.entry = OFF_ENLARGE;
    v.push_back({"shrink closing past a tip's short top keeps the last side on its line", tip_piece_lost});
    /* A polygon shrunk by 101 through the enlarge past a spike whose tip
     * is a bump of radius 112: its offset, of radius 11, stands as a
     * chord, which the side before crosses 6 units before the chord's
     * end.  That rest, merged into the side, swung its end 7 units off
     * its offset line (2 deep past the margin, 305 units from the tip). */
    OffCase chord_rest;
    chord_rest.edges = {
        {{2339, -186}}, {{2074, -540}}, {{2210, -946}}, {{2101, -1361}}, {{1670, -1343}}, {{1609, -1846}},
        {{1291, -1711}, true, {1476, -1860}, false}, {{1248, -1926}}, {{874, -1957}}, {{614, -2185}}, {{461, -2093}},
        {{331, -2118}, true, {288, -1817}, true}, {{5, -1929}}, {{-291, -2124}}, {{-498, -2085}},
        {{-842, -1971}, true, {-876, -1919}, true}, {{-938, -1928}}, {{-889, -1509}},
        {{-1466, -2049}, true, {-1491, -1940}, true}, {{-1588, -1883}}, {{-1858, -1566}},
        {{-1545, -935}, true, {-1703, -845}, false}, {{-1594, -700}, true, {-1867, -702}, false},
        {{-2077, -528}, true, {-2616, -466}, false}, {{-2132, -221}}, {{-2291, 152}}, {{-2084, 501}}, {{-1995, 784}},
        {{-1859, 1067}}, {{-1888, 1408}}, {{-1561, 1469}}, {{-1333, 1678}}, {{-1193, 2072}},
        {{-778, 2217}, true, {-715, 2041}, true}, {{-531, 2077}}, {{-118, 1823}}, {{-15, 2144}}, {{79, 1904}},
        {{258, 2128}, true, {229, 1998}, true}, {{353, 1948}}, {{514, 2081}}, {{637, 1767}}, {{976, 1909}},
        {{1195, 1780}}, {{1454, 1575}}, {{1609, 1416}}, {{1679, 1333}, true, {1744, 1053}, false}, {{1525, 866}},
        {{1913, 968}}, {{2278, 811}}, {{2068, 564}}, {{2126, 273}}, {{2144, 0}}};
    chord_rest.d = -101;
    chord_rest.entry = OFF_ENLARGE;
    v.push_back({"shrink past a spike's small bump keeps the side on its line to the bump's offset", chord_rest});
    /* A hole shrunk by 110 whose line is seeded on the side before a
     * channel's end: that end, 178 long and 162 wide, closes at both its
     * corners, and the side after it spends the rest of its offset past
     * the seed's crossing.  Started with that rest alone, the line met the
     * side with nothing before it to cut back to, and the side's whole
     * offset was bevelled over (62 units into the margin). */
    OffCase channel_end_spent;
    channel_end_spent.edges = {
        {{2923, -418}}, {{2526, 0}}, {{2697, 335}, true, {3516, 179}, true}, {{2868, 704}}, {{2832, 836}},
        {{3168, 1164}}, {{2611, 1380}, true, {2393, 1476}, false}, {{2405, 1714}, true, {1961, 1565}, false},
        {{2205, 1965}, true, {2703, 2049}, true}, {{2309, 2365}}, {{1910, 2252}}, {{1558, 2509}}, {{1611, 2961}},
        {{1024, 2770}}, {{980, 3241}}, {{825, 3153}}, {{341, 2563}}, {{208, 2794}}, {{-189, 2947}}, {{-572, 2897}},
        {{-882, 2818}}, {{-1105, 2328}, true, {-1724, 1308}, false}, {{-1583, 2493}}, {{-1772, 2362}}, {{-1754, 2152}},
        {{-2121, 2055}}, {{-2718, 1984}}, {{-2560, 1473}}, {{-2624, 1355}}, {{-2722, 1146}}, {{-3140, 1020}},
        {{-2910, 503}}, {{-2948, 178}}, {{-2724, -71}}, {{-3183, -234}, true, {-2841, -140}, false}, {{-2913, -487}},
        {{-2512, -517}, true, {-2293, -962}, false}, {{-2789, -972}}, {{-2723, -1143}}, {{-2596, -1408}},
        {{-2422, -1690}}, {{-2292, -2061}}, {{-1893, -2267}}, {{-1738, -2388}}, {{-1418, -2256}}, {{-1185, -2297}},
        {{-1062, -2755}}, {{-712, -2866}, true, {-638, -3022}, true}, {{-508, -2909}}, {{-389, -2927}}, {{-42, -2953}},
        {{309, -2547}}, {{507, -2909}}, {{686, -2872}}, {{1006, -3133}}, {{1067, -2754}}, {{1333, -2635}},
        {{1582, -2494}}, {{1683, -2427}}, {{1825, -2322}}, {{2131, -2044}}, {{2402, -1718}}, {{2482, -1599}},
        {{2611, -1379}}, {{2716, -1158}}, {{2795, -952}}, {{2880, -654}}};
    channel_end_spent.hole = true;
    channel_end_spent.d = 110;
    channel_end_spent.entry = OFF_POLY;
    v.push_back({"hole shrink seeded before a channel's end whose next side spends it", channel_end_spent});
    /* An island grown by 166 past a bump, a notch of radius 194 whose
     * offset fades, and a short side into a spike's tip: the round about
     * the notch's start, cut 26 degrees on by the tip's mitre leg, kept
     * its part before the cut as a chord of 74 units, 4 inside the round
     * (material lost 1.9 past the margin). */
    OffCase round_cut_by_leg;
    round_cut_by_leg.edges = {
        {{1960, -6}}, {{1625, -468}}, {{2267, -937}, true, {1975, -773}, true}, {{1834, -1077}}, {{1347, -1079}},
        {{1047, -1516}, true, {995, -1813}, false}, {{773, -1609}}, {{638, -2029}}, {{389, -2091}}, {{-181, -2347}},
        {{-404, -2088}}, {{-971, -1892}}, {{-1374, -1623}}, {{-1677, -1309}}, {{-1898, -960}}, {{-2486, -678}},
        {{-2127, 24}}, {{-2035, 618}}, {{-1974, 792}}, {{-2158, 1616}}, {{-1556, 1450}}, {{-1076, 1244}},
        {{-1083, 2120}}, {{-600, 1467}}, {{-551, 1847}}, {{-31, 2127}, true, {155, 2385}, false}, {{305, 2105}},
        {{594, 2597}}, {{486, 1417}}, {{928, 1914}}, {{1272, 1978}}, {{1335, 1385}}, {{1489, 1137}},
        {{1995, 737}, true, {1814, 406}, true}, {{2119, 184}, true, {2029, 12}, false}, {{1835, 0}}};
    round_cut_by_leg.d = 166;
    round_cut_by_leg.entry = OFF_POLY;
    v.push_back({"grow past a faded notch keeps the round a tip's mitre leg cuts on its circle", round_cut_by_leg});
    /* An island grown by 43,952 past a side and a notch arc of radius
     * 71,159 into a bump of radius 71,130: the corner of the side and the
     * notch opens by some 115 degrees and its mitre's first leg, run on
     * 77,000 units, dips 109 units into the bump's offset over a chord of
     * 10,000, whose end lies 84 units along the second leg.  Cut at that
     * second leg, the line kept the cap of the first leg across the bump's
     * offset (107 deep). */
    OffCase long_leg_dips;
    long_leg_dips.edges = {
        {{754305, -6552}, true, {762044, -77260}, true}, {{816645, -122847}}, {{751412, -213163}},
        {{697295, -298659}}, {{682941, -377944}}, {{667774, -485878}}, {{629652, -534357}}, {{493162, -467041}},
        {{643170, -730630}}, {{446344, -694821}}, {{319513, -761519}}, {{130522, -637557}}, {{67952, -823032}},
        {{17455, -825648}}, {{-115231, -982482}, true, {-78622, -701463}, true}, {{-294403, -885176}},
        {{-397035, -724129}, true, {-463448, -758608}, false}, {{-463084, -683779}}, {{-498814, -658167}},
        {{-552836, -613492}}, {{-587399, -580484}}, {{-813323, -566022}}, {{-800965, -491228}}, {{-765599, -309609}},
        {{-807548, -172816}}, {{-751697, -28297}}, {{-823363, 63818}}, {{-663793, 88400}}, {{-793946, 227265}},
        {{-667959, 284953}}, {{-601725, 367028}}, {{-665404, 489119}}, {{-656709, 740547}}, {{-426459, 707200}},
        {{-381953, 732197}}, {{-221313, 795626}, true, {-152496, 804900}, false}, {{-161990, 736113}},
        {{-10159, 825770}}, {{141731, 813580}, true, {240720, 987081}, false}, {{248720, 787488}},
        {{315922, 763016}}, {{440233, 698709}}, {{514673, 645842}}, {{629261, 534818}}, {{601136, 456019}},
        {{692963, 449223}}, {{787649, 396729}}, {{785064, 256269}}, {{810118, 160337}},
        {{825833, 0}, true, {795673, -64451}, false}};
    long_leg_dips.d = 43952;
    long_leg_dips.entry = OFF_ISLAND;
    v.push_back({"grow past a long mitre leg dipping into the next bump's offset cuts it where it first crosses",
                 long_leg_dips});
    /* A hole shrunk by 229 past a tip of 71 degrees between a side and a
     * short side before a notch of radius 565: the side's offset (the seed)
     * crosses the short side's 5 units before the notch's offset does, and
     * crosses the notch's offset circle 8 units before that offset's start.
     * The line started with the notch's offset, the short piece gone, and
     * its closing bridged from the end of the side's offset back to it by
     * an arc of radius 11,824, 75 units outside the input. */
    OffCase seed_behind_notch;
    seed_behind_notch.edges = {
        {{6221, -39}}, {{5571, 0}}, {{6184, 679}}, {{7036, 1056}}, {{6075, 1340}}, {{5829, 2173}},
        {{6020, 3158}, true, {5526, 2915}, false}, {{5226, 3376}}, {{5166, 3961}}, {{4542, 4251}},
        {{4310, 4486}, true, {3577, 4236}, false}, {{3702, 5000}}, {{2946, 4654}},
        {{2789, 5561}, true, {3267, 6377}, true}, {{2325, 6294}}, {{1931, 5914}},
        {{1230, 6098}, true, {723, 4979}, false}, {{557, 6196}}, {{273, 5589}}, {{-442, 6957}},
        {{-723, 6659}, true, {-1288, 6656}, true}, {{-1267, 6091}}, {{-1741, 5238}}, {{-2592, 6363}},
        {{-2978, 5462}, true, {-3192, 4978}, false}, {{-3721, 4986}, true, {-4202, 4890}, true},
        {{-4369, 4429}, true, {-5014, 4435}, true}, {{-4928, 3796}}, {{-4659, 2688}}, {{-5336, 2130}},
        {{-5278, 1256}}, {{-6176, 746}}, {{-6211, 354}}, {{-6208, -409}}, {{-7035, -759}}, {{-5377, -1090}},
        {{-5940, -1847}, true, {-6021, -2036}, true}, {{-5842, -2138}}, {{-6052, -3195}}, {{-5061, -3186}},
        {{-4876, -3863}, true, {-4877, -1789}, false}, {{-4059, -3695}},
        {{-4527, -5081}, true, {-4115, -4586}, false}, {{-3653, -5035}},
        {{-2908, -5500}, true, {-2617, -5976}, true}, {{-2070, -5866}}, {{-1799, -5955}}, {{-1011, -6138}},
        {{-848, -7070}}, {{-242, -6216}}, {{640, -6188}}, {{1028, -6135}, true, {1517, -5772}, true},
        {{1239, -5231}}, {{2169, -5830}}, {{2973, -6033}}, {{3812, -5622}}, {{4434, -5195}},
        {{4525, -4269}, true, {3724, -4143}, false}, {{4204, -3490}, true, {4806, -3922}, true}, {{5254, -3331}},
        {{5653, -2598}}, {{5124, -2002}}, {{5918, -1917}}, {{6559, -1748}}, {{5675, -826}}, {{6186, -655}}};
    seed_behind_notch.hole = true;
    seed_behind_notch.d = 229;
    seed_behind_notch.entry = OFF_POLY;
    v.push_back({"shrink of a hole closing its seed side onto a notch offset started past their crossing",
                 seed_behind_notch});
    /* An island shrunk by 179 past a bump of radius 266 between two
     * sides: the line closes on itself just after a piece of 64 units run
     * back along the side's offset before it (turned by 171 degrees).
     * Closed at the crossing of that piece's line with the first side's,
     * the first side started 7.7 units across the side's offset before the
     * piece, and the ring crossed itself. */
    OffCase back_piece_close;
    back_piece_close.edges = {
        {{2916, -265}}, {{2952, -590}}, {{2586, -780}}, {{2658, -1615}}, {{2128, -1664}}, {{1665, -2128}},
        {{1082, -2475}}, {{531, -2649}}, {{227, -2692}}, {{-161, -2697}}, {{-479, -2659}}, {{-1284, -2805}},
        {{-1060, -1767}, true, {-2070, -1225}, true}, {{-2212, -2363}, true, {-2855, -1926}, false}, {{-2119, -1675}},
        {{-2472, -1090}}, {{-2670, -412}}, {{-2692, 221}}, {{-2164, 621}}, {{-2484, 1062}},
        {{-2230, 1524}, true, {-1385, 1198}, true}, {{-1830, 1987}}, {{-1655, 2135}, true, {-1183, 2208}, true},
        {{-1453, 2602}, true, {-1386, 1866}, true}, {{-649, 1923}}, {{-277, 2687}}, {{433, 2667}},
        {{772, 2892}, true, {801, 2627}, true}, {{1033, 2496}}, {{1375, 2325}}, {{1615, 1853}}, {{2152, 1633}},
        {{2846, 1654}}, {{2452, 1135}}, {{2592, 763}}, {{2674, 386}}, {{2047, 0}}};
    back_piece_close.d = -179;
    back_piece_close.entry = OFF_POLY;
    v.push_back({"shrink closing just past a piece run back along the side before keeps its closing", back_piece_close});
    /* An island grown by 122 past a side of 3 units into a notch arc of
     * radius 87, whose offset turns inside out: the line, ending on the
     * round about the short side's first corner, 3 units off the circle
     * about the notch's first end, went round neither and was joined to
     * the next side's offset where the two offset lines cross, 54 units
     * inside both corners' rounds. */
    OffCase short_side_into_bite;
    short_side_into_bite.edges = {
        {{2088, -3}, true, {2127, -81}, false}, {{2082, -156}}, {{2244, -624}, true, {1927, -392}, true},
        {{1935, -785}}, {{1793, -1070}}, {{1560, -1388}}, {{1298, -1636}},
        {{1085, -1784}, true, {1030, -2090}, false}, {{753, -1948}}, {{585, -2005}, true, {665, -1379}, true},
        {{313, -1903}}, {{-141, -2083}, true, {-296, -2392}, false}, {{-641, -2378}}, {{-709, -1964}},
        {{-1089, -1782}, true, {-1374, -1937}, false}, {{-1321, -1617}, true, {-1126, -1316}, true}, {{-1275, -990}},
        {{-1783, -1087}}, {{-1940, -773}}, {{-2421, -577}}, {{-2077, -218}}, {{-2266, 83}}, {{-2077, 217}},
        {{-2026, 505}}, {{-1989, 636}, true, {-2004, 779}, false}, {{-1896, 875}, true, {-1623, 790}, true},
        {{-1426, 998}}, {{-1622, 1316}}, {{-1385, 1381}}, {{-1213, 1700}}, {{-1109, 1770}}, {{-845, 1910}},
        {{-657, 1982}}, {{-592, 2284}}, {{-268, 2071}}, {{128, 1883}}, {{368, 2055}}, {{620, 2342}}, {{770, 2181}},
        {{867, 1899}}, {{1179, 2126}}, {{1301, 1859}}, {{1362, 1583}}, {{1662, 1264}}, {{2051, 913}}, {{2021, 527}},
        {{2364, 375}}, {{1654, 99}}, {{2088, 0}}};
    short_side_into_bite.d = 122;
    short_side_into_bite.entry = OFF_ENLARGE;
    v.push_back({"grow past a short side into a notch narrower than the distance rounds both", short_side_into_bite});
    /* An island shrunk by 305 whose tip is a side of 458 units between
     * corners turning by 49 and 93 degrees: the offsets of the sides
     * before and after it and its own meet within a unit, so the closing
     * dropped the tip side's offset, and read its one loop as turned the
     * wrong way from the tip, which lies across the line of the side
     * before prolonged.  The outline was dropped and the retry at a tenth
     * less cut the margin by 31 all round. */
    OffCase spent_tip_closing;
    spent_tip_closing.edges = {
        {{7910, -394}}, {{7001, -1519}}, {{7732, -2512}}, {{5823, -2242}}, {{6333, -3347}}, {{5428, -3462}},
        {{5381, -4729}}, {{4736, -5375}}, {{4414, -6590}}, {{3683, -6144}}, {{2245, -5532}}, {{2083, -6854}},
        {{778, -6091}}, {{-3, -7164}}, {{-521, -7145}}, {{-1389, -7028}}, {{-1908, -6905}},
        {{-2599, -6676}, true, {-3217, -6841}, false}, {{-3783, -6541}, true, {-5553, -7113}, false},
        {{-4408, -5647}}, {{-5090, -5041}}, {{-5503, -4586}}, {{-5473, -3585}, true, {-5937, -3868}, false},
        {{-6280, -3447}}, {{-6551, -2898}}, {{-6790, -2283}}, {{-7071, -1147}}, {{-7162, -148}}, {{-7553, 417}},
        {{-7443, 770}}, {{-6625, 1672}}, {{-6681, 2586}}, {{-6236, 3526}}, {{-5595, 4473}}, {{-4865, 5258}},
        {{-4433, 5627}}, {{-3828, 6055}}, {{-3125, 6446}}, {{-1889, 5739}}, {{-1332, 8028}}, {{-925, 8238}},
        {{-423, 7151}}, {{542, 7143}}, {{962, 7099}, true, {1615, 6904}, false}, {{1451, 6242}}, {{2531, 6701}},
        {{3292, 6362}, true, {3913, 6850}, false}, {{3809, 6067}}, {{3848, 4787}}, {{5369, 5193}}, {{4746, 3652}},
        {{6047, 3841}}, {{6551, 2898}}, {{6718, 2488}}, {{6872, 2024}, true, {6337, 1680}, true}, {{6972, 1646}},
        {{6673, 562}}, {{7164, 0}, true, {7812, 323}, false}};
    spent_tip_closing.d = -305;
    spent_tip_closing.entry = OFF_POLY;
    v.push_back({"shrink closing past a spent spike tip keeps its outline", spent_tip_closing});
    /* A hole grown by 4,400 where a wide arc (radius 9,200, its offset
     * 4,800) runs on, turning 4 degrees, into a small bump arc (radius 72,
     * its offset 4,473): the two offset circles all but touch, no crossing
     * is found, the wide one's offset ending 3 units short of the touching
     * point and the bump's starting 310 units before it.  Bridged back to
     * that start, the line ran back along the bump's offset and out again
     * over itself, a spike of no width. */
    OffCase touch_short_of_end;
    touch_short_of_end.edges = {
        {{100974, -137}, true, {100949, -69}, false}, {{100974, 0}}, {{100799, 5935}}, {{100001, 13978}},
        {{97977, 24415}, true, {102918, 33686}, true}, {{100284, 43856}}, {{102170, 51494}}, {{68796, 50090}},
        {{63025, 58180}}, {{62707, 79142}}, {{45024, 79196}}, {{44248, 90762}}, {{31036, 96085}}, {{18633, 113631}},
        {{2855, 116810}, true, {-14942, 105292}, true}, {{-2143, 88393}, true, {-12290, 89999}, false},
        {{-11930, 100266}}, {{-25593, 97676}}, {{-35199, 94640}}, {{-47658, 89019}, true, {-60788, 78833}, false},
        {{-68298, 93657}}, {{-75690, 77721}}, {{-81486, 59630}, true, {-81723, 41155}, false},
        {{-98450, 49003}, true, {-100786, 41197}, true}, {{-92734, 39951}}, {{-78851, 28824}}, {{-83069, 17668}},
        {{-86869, 9303}}, {{-89120, -1311}}, {{-82475, -12286}}, {{-95987, -31339}},
        {{-89874, -46026}, true, {-88817, -52748}, true}, {{-83420, -56893}}, {{-68818, -57036}},
        {{-63155, -67509}}, {{-59238, -81771}, true, {-40455, -77977}, false}, {{-47883, -95641}},
        {{-35452, -94546}}, {{-27368, -97194}}, {{-12906, -87388}}, {{-5014, -100849}, true, {4283, -98121}, false},
        {{4236, -107810}}, {{17650, -93606}}, {{31740, -95856}}, {{42621, -99004}},
        {{48202, -88726}, true, {35891, -80436}, false}, {{50589, -78376}}, {{54102, -64378}},
        {{68682, -74017}, true, {82549, -79721}, true}, {{76364, -66062}}, {{83785, -56354}}, {{89293, -47142}},
        {{94772, -34841}, true, {97362, -31985}, true}, {{96971, -28149}},
        {{99665, -16201}, true, {104744, -8530}, true}};
    touch_short_of_end.hole = true;
    touch_short_of_end.d = -4400;
    touch_short_of_end.entry = OFF_POLY;
    v.push_back({"hole grow past a wide arc into a bump whose offset circles all but touch", touch_short_of_end});
    /* An island grown by 1,210 past a notch arc (radius 1,300, its offset
     * 90, drawn as its chord), a side of 71 units too short to keep and a
     * long side whose corner with it closes: the long side's line passes
     * 1,172.7 units from the short side's start, so the round about that
     * start bulges 37 units past it.  The chord, ending on that round, was
     * dropped as spent behind the long side's line, which then ran back to
     * the mitre before the notch straight across the round. */
    OffCase faded_side_round;
    faded_side_round.edges = {
        {{16702, -71}}, {{17967, -2121}, true, {15587, -5557}, true}, {{19098, -7824}}, {{11224, -6774}},
        {{10021, -9707}}, {{10766, -12769}, true, {10473, -14024}, false}, {{9186, -13949}}, {{8152, -14577}},
        {{4726, -16020}}, {{2019, -16580}}, {{-1305, -13680}, true, {-2933, -12225}, true}, {{-3453, -14346}},
        {{-7562, -14892}, true, {-9261, -14835}, false}, {{-10058, -13334}},
        {{-11581, -12035}, true, {-9874, -10620}, true}, {{-9527, -8430}}, {{-11584, -5534}}, {{-15686, -5738}},
        {{-16287, -3702}}, {{-12068, -1353}}, {{-19042, 1294}}, {{-16442, 2937}}, {{-15848, 5273}}, {{-18795, 9297}},
        {{-14000, 9108}, true, {-12341, 9623}, true}, {{-12246, 11357}}, {{-9844, 13493}}, {{-8816, 16535}},
        {{-5046, 11783}}, {{-2564, 20355}, true, {-1183, 18800}, true}, {{8, 20505}}, {{4410, 16109}},
        {{6702, 15298}}, {{10185, 13237}, true, {11609, 10058}, true}, {{14573, 11888}}, {{11873, 5776}},
        {{14086, 5414}, true, {15924, 6129}, false}, {{16173, 4172}}, {{16536, 2350}, true, {17168, 1214}, false},
        {{16702, 0}}};
    faded_side_round.d = 1210;
    faded_side_round.entry = OFF_ENLARGE;
    v.push_back({"grow past a notch and a short side keeps the round of the side's start", faded_side_round});
    /* An island grown by 349 past a notch arc of radius 371 (its offset a
     * chord of 39 units) whose end is a needle tip: the side after it turns
     * back by 176 degrees, dipping under a unit into the notch's circle
     * before it leaves it.  Read as a corner that closes, the chord was
     * kept and met the side's offset by a mitre 149 units from the tip,
     * cutting its round 200 deep. */
    OffCase tip_after_faded_notch;
    tip_after_faded_notch.edges = {
        {{10254, -674}}, {{10098, -1905}}, {{10026, -2256}}, {{9801, -3089}, true, {9407, -4664}, true},
        {{10808, -3844}}, {{9478, -3970}}, {{8974, -5008}}, {{9368, -6865}}, {{7662, -6848}},
        {{7147, -7384}, true, {5922, -6751}, true}, {{6392, -8047}}, {{5479, -8694}}, {{5047, -8951}}, {{4501, -9757}},
        {{3462, -8249}}, {{3087, -10280}, true, {2572, -9947}, true}, {{1975, -10085}}, {{1387, -10182}},
        {{1148, -11493}, true, {1259, -10341}, true}, {{269, -9740}}, {{-832, -10243}}, {{-1390, -9110}},
        {{-1989, -9396}}, {{-2613, -9193}}, {{-3826, -9538}}, {{-4768, -9576}},
        {{-4824, -7781}, true, {-5414, -10270}, false}, {{-6505, -7956}}, {{-6683, -6832}}, {{-7448, -7080}},
        {{-7983, -6471}}, {{-8225, -6160}, true, {-7793, -5113}, true}, {{-8925, -5093}}, {{-10543, -4729}},
        {{-9052, -2753}}, {{-10045, -2167}}, {{-10161, -1538}}, {{-10266, -472}, true, {-10605, 114}, false},
        {{-10253, 692}}, {{-10222, 1054}, true, {-10661, 1585}, true}, {{-11342, 1693}, true, {-10484, 3082}, false},
        {{-9430, 1835}}, {{-9951, 2564}}, {{-8894, 2900}}, {{-9043, 3502}}, {{-9448, 4043}}, {{-8412, 4547}},
        {{-8770, 5356}}, {{-9097, 6191}}, {{-7477, 6490}}, {{-7095, 8047}}, {{-6085, 8281}}, {{-5493, 8685}},
        {{-3949, 8329}}, {{-4058, 9916}, true, {-3853, 9487}, true}, {{-3423, 9689}, true, {-3023, 9135}, true},
        {{-2340, 9130}}, {{-1724, 10131}}, {{-724, 11178}, true, {-86, 10892}, true}, {{545, 11194}},
        {{1109, 10216}, true, {1823, 11204}, false}, {{2188, 10041}}, {{2746, 10544}}, {{3231, 9755}}, {{3619, 9618}},
        {{4451, 10483}}, {{4849, 9060}}, {{5281, 7473}}, {{6787, 7717}}, {{6961, 6773}, true, {7256, 6998}, false},
        {{7614, 6902}}, {{7298, 5968}}, {{8899, 6669}}, {{8968, 5018}}, {{8663, 4009}}, {{10361, 4194}},
        {{9894, 2776}}, {{10175, 1443}}, {{10246, 794}}, {{10268, 408}}, {{11520, 0}}};
    tip_after_faded_notch.d = 349;
    v.push_back({"grow past a faded notch whose end is a needle tip rounds the tip", tip_after_faded_notch});
    /* An island grown by 107 past a needle tip between a side and a notch
     * arc of radius 159 (its offset of 52 too short to keep), then a notch
     * of radius 222 all but tangent to it at the vertex between them: the
     * two offset circles cross at the start of the wider notch's offset,
     * which its rounded ends put a fraction of a unit past that crossing,
     * so none was found between the two offsets; the corner was given up
     * and the line bridged from the side's offset to the wider notch's by
     * a circle centred off the tip, 140 units inside the tip's round. */
    OffCase faded_notch_into_tangent;
    faded_notch_into_tangent.edges = {
        {{2816, -271}}, {{2666, -490}}, {{2589, -804}}, {{2459, -1143}}, {{2402, -1258}}, {{2267, -1487}},
        {{2286, -1778}}, {{2181, -1967}}, {{1836, -1995}}, {{1614, -2178}}, {{1442, -2296}}, {{1254, -2815}},
        {{1084, -2902}}, {{622, -2639}}, {{380, -2267}}, {{289, -2696}, true, {-63, -2764}, false}, {{-73, -2405}},
        {{-291, -2696}}, {{-493, -2666}}, {{-708, -2461}}, {{-859, -2571}}, {{-972, -2531}},
        {{-1096, -2480}, true, {-1410, -2806}, false}, {{-1334, -2360}}, {{-1484, -2269}, true, {-1920, -2549}, false},
        {{-1771, -2053}}, {{-2020, -1808}, true, {-2252, -2025}, false}, {{-2431, -1762}}, {{-2334, -1380}},
        {{-2495, -1061}, true, {-2320, -826}, true}, {{-2604, -753}}, {{-2652, -565}, true, {-2344, -555}, true},
        {{-2320, -248}}, {{-2575, -53}, true, {-2527, 99}, false}, {{-2372, 134}, true, {-2585, 71}, false},
        {{-2698, 262}, true, {-2574, 440}, true}, {{-2632, 650}, true, {-2668, 731}, false}, {{-2596, 783}},
        {{-2475, 1107}}, {{-2380, 1299}}, {{-2194, 1593}}, {{-1995, 1649}}, {{-2254, 2135}}, {{-1810, 2019}},
        {{-1623, 2172}}, {{-1417, 2311}}, {{-1277, 2392}}, {{-1145, 2457}, true, {-1011, 2485}, false}, {{-915, 2386}},
        {{-824, 2583}}, {{-505, 2254}}, {{-367, 2478}}, {{-148, 2302}, true, {7, 2491}, false},
        {{132, 2281}, true, {-241, 2675}, false}, {{301, 2694}}, {{433, 2676}}, {{569, 2651}}, {{757, 2603}},
        {{873, 2567}}, {{1241, 2849}}, {{1257, 2402}}, {{1568, 2211}}, {{1746, 2074}},
        {{1882, 1761}, true, {1967, 1614}, true}, {{2074, 1746}, true, {2065, 1509}, true}, {{2294, 1445}},
        {{2400, 1261}}, {{2499, 1052}}, {{2742, 874}}, {{3022, 797}}, {{2274, 265}}, {{2709, 112}}, {{2711, 0}}};
    faded_notch_into_tangent.d = 107;
    v.push_back({"grow past a faded notch into a notch all but tangent to it rounds the tip", faded_notch_into_tangent});
    /* An island shrunk by 532 whose tip is a top of 947 units between
     * corners turning by 37 and 110 degrees: the offsets of the sides
     * before and after it and its own meet within 8 units, so the closing
     * trimmed the top's offset to an 8-unit piece.  Merged into the side
     * before, it tilted that side's offset 5 units off its line, the tip
     * lay across that line prolonged, the one loop was read as turned the
     * wrong way and dropped, and the retry at a tenth less cut the margin
     * by 53 all round. */
    OffCase spent_top_piece;
    spent_top_piece.edges = {
        {{17426, -1765}}, {{15064, -3631}}, {{15696, -4887}, true, {13878, -3925}, true}, {{14314, -5935}},
        {{14048, -6540}, true, {14261, -7294}, false}, {{13525, -7563}}, {{12322, -7799}},
        {{14033, -10477}, true, {13037, -9222}, true}, {{11721, -10136}, true, {10824, -10547}, true},
        {{10436, -11454}}, {{7998, -11463}}, {{6332, -12245}}, {{5728, -14398}, true, {4950, -15362}, false},
        {{3755, -15034}}, {{2609, -15274}}, {{1395, -15433}}, {{-213, -14807}}, {{-1711, -14495}},
        {{-3304, -15139}}, {{-4150, -16124}, true, {-4548, -16558}, false}, {{-5074, -16293}}, {{-5865, -14343}},
        {{-6565, -14036}, true, {-6782, -15688}, false}, {{-8364, -15165}}, {{-9263, -12423}},
        {{-10784, -11127}, true, {-11614, -11088}, false}, {{-11615, -10257}}, {{-12789, -8750}}, {{-14252, -7345}},
        {{-14109, -6406}, true, {-14882, -4774}, false}, {{-13077, -4841}}, {{-14810, -4560}}, {{-15199, -3019}},
        {{-15418, -1546}}, {{-15493, 309}, true, {-14946, 901}, true}, {{-15417, 1556}}, {{-15343, 2173}},
        {{-15090, 3522}}, {{-14624, 5122}, true, {-13525, 7212}, true}, {{-15638, 6158}}, {{-14142, 6333}},
        {{-14193, 8587}, true, {-15074, 10111}, false}, {{-13314, 10095}, true, {-12561, 10404}, false},
        {{-11952, 9863}}, {{-10915, 10999}}, {{-10399, 11488}}, {{-9369, 12343}}, {{-8663, 12848}},
        {{-7879, 13343}, true, {-6728, 14054}, false}, {{-5850, 13025}}, {{-5174, 16199}}, {{-3146, 15173}},
        {{-2295, 13792}}, {{-1508, 15422}, true, {-1177, 15586}, false}, {{-825, 15474}, true, {-72, 16891}, false},
        {{692, 15480}, true, {1216, 15680}, false}, {{1703, 15402}}, {{2567, 15281}}, {{3387, 16405}},
        {{4294, 16677}}, {{4125, 13743}}, {{5499, 12845}}, {{6684, 13980}, true, {7876, 13743}, true},
        {{8342, 14866}}, {{10118, 13548}}, {{9113, 10200}}, {{12105, 11847}, true, {14311, 13898}, false},
        {{13436, 11016}}, {{11358, 8308}}, {{13439, 7714}}, {{14903, 6184}}, {{14785, 4640}}, {{14566, 3105}},
        {{16170, 2779}}, {{14456, 1860}}, {{15441, 1294}}, {{14919, 0}}};
    spent_top_piece.d = -532;
    spent_top_piece.entry = OFF_ENLARGE;
    v.push_back({"shrink closing past a short piece of a spent top keeps its outline", spent_top_piece});
    /* An island shrunk by 17,021 where a notch arc (radius 65,767) runs
     * into a side all but tangent to it: the side's offset line cuts the
     * notch's offset circle 0.07 units deep.  The line starts on the side's
     * offset run on back; the notch's offset, coming last, crosses it there
     * and the loop is cut, leaving the two tails of that crossing.  Closed
     * by a bridge from the notch offset's end back to the line's start,
     * they made a sliver dipping 45 units into the outline, and the ring
     * crossed itself. */
    OffCase spent_notch_closing;
    spent_notch_closing.edges = {
        {{330415, -6265}}, {{320880, -43483}}, {{361078, -89239}, true, {402252, -137638}, false}, {{340059, -150667}},
        {{313939, -199456}, true, {290026, -225061}, false}, {{257142, -212975}}, {{301105, -276478}},
        {{243113, -281490}}, {{210790, -356756}}, {{121053, -284078}}, {{124072, -350638}},
        {{85804, -361909}, true, {73380, -371607}, false}, {{58203, -367360}},
        {{40358, -369746}, true, {16372, -349817}, true}, {{-5649, -371899}},
        {{-37128, -394015}, true, {-27437, -369874}, true}, {{-53389, -368090}, true, {-70186, -397046}, false},
        {{-76038, -364086}}, {{-135054, -373202}}, {{-153483, -294681}}, {{-222585, -374443}}, {{-238543, -285373}},
        {{-246935, -217612}}, {{-297371, -223408}}, {{-322724, -184904}, true, {-359879, -168237}, false},
        {{-348840, -129040}}, {{-362629, -82710}}, {{-371606, -15798}}, {{-371910, 4885}}, {{-368699, 49009}},
        {{-360801, 90351}}, {{-403575, 158584}}, {{-322057, 186064}}, {{-310346, 205002}}, {{-279152, 245794}},
        {{-232202, 290556}}, {{-186915, 321564}}, {{-130826, 348174}},
        {{-76879, 413646}, true, {-15521, 437319}, false}, {{-16760, 371564}}, {{31838, 370576}}, {{57280, 367505}},
        {{88674, 361217}}, {{134058, 346942}, true, {147692, 316297}, true}, {{179941, 325518}}, {{200067, 313550}},
        {{253108, 301280}}, {{286691, 265974}}, {{288642, 234577}}, {{275393, 199501}, true, {200243, 160338}, true},
        {{281990, 138007}}, {{355583, 109095}}, {{307638, 48565}, true, {314946, -8613}, true}, {{371942, 0}}};
    spent_notch_closing.d = -17021;
    v.push_back({"island shrink closing where a notch's offset all but touches the side's", spent_notch_closing});
    /* An island grown by 247 past a convex corner, a side of 72 units
     * too short to keep and a closing corner: the next side's offset
     * starts inside the round about the short side's start and leaves it
     * where the short side's offset starts.  That offset's start lies on
     * the round alone, which the check of what the cut passes over did
     * not count, though the corner takes that round: the offsets on either
     * side were joined where their lines cross, cutting the round 37 deep. */
    OffCase round_over_short_side;
    round_over_short_side.edges = {
        {{3349, -72}}, {{3853, -881}}, {{3099, -1272}}, {{2733, -1937}}, {{1734, -1619}}, {{2024, -2669}},
        {{1483, -3421}}, {{405, -2781}, true, {-1401, -2379}, true}, {{-608, -4051}},
        {{-911, -2386}, true, {-1961, -3920}, false}, {{-1608, -2095}}, {{-2597, -2116}}, {{-3069, -1342}},
        {{-3260, -769}}, {{-2534, -195}}, {{-2518, 548}}, {{-2946, 1593}, true, {-3521, 2293}, false},
        {{-2648, 2052}}, {{-2205, 2522}}, {{-1980, 2702}, true, {-1478, 3074}, false}, {{-1265, 2486}},
        {{-723, 3271}}, {{-283, 3338}}, {{705, 3992}}, {{909, 3224}}, {{1410, 3039}}, {{2073, 2631}},
        {{2731, 1939}, true, {2528, 1408}, true}, {{3087, 1301}}, {{3268, 735}}, {{2883, 250}}, {{3350, 0}}};
    round_over_short_side.d = 247;
    round_over_short_side.entry = OFF_ISLAND;
    v.push_back({"grow past a short side after a convex corner keeps that corner's round", round_over_short_side});
    /* An island grown by 206 past a slot between two lips 355 apart,
     * its walls notch arcs (radii 212 and 463) meeting at a sharp end:
     * the upper wall's offset is too short to keep, and the lower wall's
     * lies wholly inside the round about the upper lip.  Bridged from the
     * round's start to that offset's start, the line cut the round 37
     * deep. */
    OffCase slot_between_lips;
    slot_between_lips.edges = {
        {{5841, -87}, true, {6243, 143}, false}, {{6299, -317}, true, {6366, -1724}, false}, {{5219, -906}},
        {{5701, -1275}}, {{5538, -1861}, true, {5183, -2427}, false}, {{4738, -1928}}, {{4828, -2387}},
        {{4807, -2668}}, {{5487, -3691}}, {{4560, -3652}}, {{4280, -3977}},
        {{3728, -4498}, true, {3472, -4345}, true}, {{3564, -4629}}, {{3382, -4763}, true, {2972, -4287}, true},
        {{2364, -4445}}, {{2052, -5470}}, {{1349, -5684}}, {{617, -5809}, true, {155, -5797}, true}, {{-6, -6231}},
        {{-680, -5424}}, {{-1468, -5655}}, {{-1839, -5545}}, {{-2534, -5264}}, {{-2915, -5063}},
        {{-3218, -4532}, true, {-3646, -4779}, false}, {{-3896, -4353}}, {{-4170, -4091}}, {{-4390, -3854}},
        {{-4487, -3184}, true, {-4567, -2552}, true}, {{-5191, -2680}}, {{-4864, -1813}}, {{-5601, -1660}},
        {{-5777, -868}}, {{-5838, -206}, true, {-5443, 105}, true}, {{-5826, 431}}, {{-5758, 985}}, {{-5150, 1304}},
        {{-5451, 2102}}, {{-5599, 2943}, true, {-5351, 1357}, true}, {{-4550, 2748}}, {{-4531, 3688}},
        {{-4242, 4017}, true, {-3715, 3801}, true}, {{-3919, 4333}, true, {-4228, 4912}, false}, {{-3619, 5157}},
        {{-2837, 5107}}, {{-2295, 5372}}, {{-1386, 4878}}, {{-1311, 6431}}, {{-920, 5769}}, {{-542, 5817}},
        {{-217, 5838}}, {{68, 5842}, true, {375, 6370}, false}, {{616, 5809}},
        {{1357, 5682}, true, {1322, 6675}, false}, {{2143, 6115}}, {{2317, 4811}}, {{3151, 4919}}, {{3675, 4541}},
        {{4088, 4173}}, {{4724, 3998}, true, {5305, 3704}, false}, {{4882, 3209}, true, {4877, 3032}, true},
        {{5038, 2958}}, {{5937, 2955}}, {{5478, 2029}}, {{5668, 1417}, true, {5312, 999}, true},
        {{5795, 738}, true, {5237, 30}, true}, {{6138, 0}, true, {6030, -183}, false}};
    slot_between_lips.d = 206;
    slot_between_lips.entry = OFF_ENLARGE;
    v.push_back({"grow past a slot between two lips keeps the round of the upper lip", slot_between_lips});
    /* An island shrunk by 373 past a slit 17 to 70 units wide between a
     * side of 488 and an arc (radius 1,480), its end turning by 180
     * degrees: the side's offset ends 2 units past its corner with the
     * side before, so it was run on 201 units along its line, and the
     * round about the slit's end was bridged from the run-on's end, by a
     * circle passing 4.6 units outside the input across the slit. */
    OffCase slit_after_run_on;
    slit_after_run_on.edges = {
        {{5202, -73}, true, {5451, -1532}, true}, {{6842, -1026}}, {{5435, -1667}}, {{5123, -2463}}, {{4676, -3233}},
        {{3173, -2841}}, {{3807, -4221}}, {{2624, -5043}}, {{1585, -4028}}, {{956, -5604}}, {{-37, -5187}},
        {{-1738, -6653}, true, {-1287, -5639}, true}, {{-1649, -4589}}, {{-2865, -4910}}, {{-3251, -4664}},
        {{-3999, -4788}, true, {-4500, -4419}, false}, {{-4041, -3998}},
        {{-5029, -3390}, true, {-5816, -2852}, false}, {{-5302, -2050}}, {{-7052, -1028}, true, {-5424, -632}, true},
        {{-6398, 731}}, {{-5368, 1872}}, {{-6076, 3196}, true, {-5306, 4199}, false}, {{-4805, 3038}},
        {{-4203, 3827}}, {{-4490, 4666}, true, {-3808, 5536}, false}, {{-2922, 4876}}, {{-1740, 5412}},
        {{-1030, 6282}}, {{65, 5177}, true, {613, 5099}, true}, {{607, 5652}}, {{1336, 5525}}, {{2192, 5245}},
        {{2637, 5036}}, {{3790, 5808}}, {{3993, 4046}}, {{5409, 3682}}, {{5322, 1998}}, {{5170, 1172}}, {{5685, 0}}};
    slit_after_run_on.d = -373;
    slit_after_run_on.entry = OFF_ISLAND;
    v.push_back({"shrink past a slit's end after a run-on side rounds the end from that side's true end",
                 slit_after_run_on});
    /* An island grown by 199 past a side of 98 units, shorter than the
     * tolerance, between a corner that opens and one that closes: the
     * next side's offset crosses the short side's offset a unit past its
     * start, and that unit, merged into the round about the short side's
     * first corner, turned the round (a chord of 93 units) into its chord,
     * 5.5 units inside the round at its middle. */
    OffCase round_before_spent_side;
    round_before_spent_side.edges = {
        {{3391, -98}}, {{4113, -683}}, {{3236, -1019}}, {{3305, -1846}}, {{3034, -2612}}, {{2256, -2534}},
        {{1880, -2824}}, {{1156, -2589}}, {{798, -2691}}, {{782, -3911}, true, {970, -3377}, true},
        {{404, -3369}, true, {45, -2317}, true}, {{-277, -3381}}, {{-598, -3898}}, {{-1028, -4038}},
        {{-1354, -3111}}, {{-1881, -2824}}, {{-2221, -2867}}, {{-2513, -2279}}, {{-2887, -1782}},
        {{-3194, -1143}, true, {-3168, -1017}, true}, {{-3263, -930}, true, {-3538, -748}, false}, {{-3360, -471}},
        {{-3392, -81}}, {{-4063, 336}, true, {-3789, 732}, false}, {{-3308, 754}}, {{-3179, 1184}}, {{-2654, 1510}},
        {{-2791, 1929}, true, {-3515, 1917}, false}, {{-3141, 2537}}, {{-2174, 2316}},
        {{-1517, 2160}, true, {-1747, 2324}, false}, {{-1524, 2497}}, {{-1465, 3060}, true, {-1663, 3713}, false},
        {{-1057, 4028}, true, {-1057, 3531}, true}, {{-599, 3339}}, {{-98, 3391}}, {{629, 3334}}, {{1005, 3958}},
        {{1244, 2647}}, {{2132, 3599}}, {{1911, 2803}, true, {2442, 3010}, false}, {{2630, 2472}}, {{2815, 1893}},
        {{2971, 1638}, true, {2672, 1403}, true}, {{2801, 1045}, true, {2680, 684}, true}, {{3061, 689}},
        {{3393, 0}}};
    round_before_spent_side.d = 199;
    round_before_spent_side.entry = OFF_POLY;
    v.push_back({"grow past a short side spent at its start keeps the round before it", round_before_spent_side});
    /* An island shrunk by 372 where a notch's vertex lies 744.4 units from
     * the circle of an arc across it (radius 886): the arc's offset crosses
     * the vertex's round at 0.9 degrees from tangent, and beyond that point
     * the offsets of the arc, the next arc and the round bound a lens 14
     * units wide.  Kept as a thin piece of the shrink, it was united with
     * the outline at that point into one ring touching itself. */
    OffCase lens_on_touch;
    lens_on_touch.edges = {
        {{7780, -433}}, {{7708, -1141}}, {{6269, -1947}}, {{6917, -3587}}, {{6501, -4295}}, {{5106, -3746}},
        {{6067, -6002}, true, {5363, -6000}, true}, {{5622, -6654}}, {{3942, -6721}}, {{3230, -8610}},
        {{2295, -7446}, true, {1324, -7583}, false}, {{798, -6755}, true, {1273, -7503}, false},
        {{432, -7780}, true, {229, -7249}, true}, {{-269, -6974}}, {{-1530, -7640}, true, {-2267, -7501}, true},
        {{-2834, -7991}}, {{-3058, -7167}}, {{-3968, -6706}}, {{-5633, -6540}},
        {{-5633, -5384}, true, {-6124, -5487}, false}, {{-5967, -5011}}, {{-6675, -4020}}, {{-8500, -3560}},
        {{-6854, -1672}}, {{-7714, -1102}, true, {-8210, -810}, false}, {{-7780, -428}}, {{-9228, 136}},
        {{-7705, 1164}}, {{-7915, 2371}, true, {-7288, 2648}, true}, {{-7061, 3295}}, {{-6847, 3719}},
        {{-6187, 4737}}, {{-5308, 5705}, true, {-4881, 5818}, true}, {{-4695, 6219}}, {{-4326, 6481}},
        {{-4118, 7196}}, {{-2703, 7759}}, {{-1346, 7675}}, {{-39, 7792}}, {{387, 7782}},
        {{771, 7754}, true, {1211, 6633}, true}, {{2017, 7527}}, {{3811, 8114}}, {{4513, 6352}},
        {{5839, 6560}, true, {3922, 5306}, true}, {{6152, 4783}}, {{6688, 3998}}, {{7296, 3746}},
        {{8100, 2487}, true, {10557, 3383}, false}, {{8805, 1441}}, {{7751, 800}}, {{6352, 0}}};
    lens_on_touch.d = -372;
    lens_on_touch.entry = OFF_POLY;
    v.push_back({"shrink past a neck of twice the distance between a notch's vertex and an arc", lens_on_touch});
    /* An island shrunk by 1,067 where a notch ends in a bump of radius 84
     * (its offset vanishes; it stands as its chord): the side into the
     * notch and the chord turn by 142 degrees, their offset lines crossing
     * 3,041 units past the offsets' ends, just beyond the mitre's clip at L
     * (3,018).  The clipped ends overlapped as seen by projection, and the
     * corner was moved out to the crossing, cutting the shrunk polygon. */
    OffCase clip_short_of_cross;
    clip_short_of_cross.edges = {
        {{18179, -1}}, {{20310, -1591}}, {{17008, -4129}}, {{20555, -7054}}, {{19562, -9465}}, {{20023, -13370}},
        {{16348, -14318}}, {{14658, -16044}}, {{12841, -19667}}, {{10671, -18931}}, {{9124, -19724}},
        {{7297, -23130}, true, {5473, -22922}, false}, {{5022, -21143}}, {{2080, -21632}}, {{-403, -21728}},
        {{-2233, -21617}}, {{-4926, -16801}}, {{-8784, -19877}, true, {-12733, -18988}, false}, {{-9679, -16331}},
        {{-13683, -16883}}, {{-15553, -15178}, true, {-19940, -17204}, false}, {{-17292, -13162}},
        {{-23053, -11724}}, {{-23462, -7046}}, {{-19049, -4043}}, {{-22901, -2491}}, {{-18217, 1074}},
        {{-21549, 2810}}, {{-21322, 4201}}, {{-21087, 5254}}, {{-20265, 7848}},
        {{-17439, 10252}, true, {-17078, 11487}, true}, {{-17693, 12618}}, {{-15808, 14912}}, {{-14552, 16140}},
        {{-12951, 17451}}, {{-10127, 19228}}, {{-5340, 17863}}, {{-3932, 21373}}, {{-2072, 17765}}, {{1118, 21703}},
        {{4621, 21235}}, {{7434, 20421}}, {{8870, 19839}}, {{10527, 19012}, true, {12466, 19046}, false},
        {{13210, 17256}}, {{14601, 16096}}, {{15088, 12092}, true, {19009, 17470}, false}, {{22588, 11858}},
        {{17618, 8100}}, {{18375, 5961}}, {{21557, 2751}}, {{18059, 0}, true, {18119, -59}, true}};
    clip_short_of_cross.d = -1067;
    v.push_back({"shrink past a notch turning 142 degrees keeps its mitre clipped", clip_short_of_cross});
    /* An island grown by 536 past a needle tip between two notch arcs
     * (radii 561 and 1,156), turning back by 177 degrees: the first
     * notch's offset (radius 25) stays a record of the line.  Passed over
     * as a faded edge before a side would be, its small round was cut 1.5
     * units deep by the join across it. */
    OffCase tip_between_notches;
    tip_between_notches.edges = {
        {{12613, -192}}, {{14563, -1717}}, {{13866, -3036}}, {{12369, -4531}}, {{11495, -5196}}, {{10863, -6413}},
        {{10286, -7303}}, {{8182, -8215}, true, {7836, -9867}, true}, {{9016, -11075}},
        {{7986, -10840}, true, {7421, -14251}, false}, {{5973, -11111}}, {{4630, -10142}}, {{4144, -10712}},
        {{2597, -12345}, true, {1539, -11948}, false}, {{1536, -10819}}, {{915, -12582}}, {{-924, -14400}},
        {{-2037, -12449}, true, {-3824, -15217}, false}, {{-4091, -11933}},
        {{-5739, -11234}, true, {-5504, -9950}, true}, {{-6466, -10832}, true, {-6610, -9526}, true},
        {{-7883, -9849}}, {{-7679, -7689}}, {{-10146, -7496}}, {{-10783, -6548}}, {{-11994, -6138}},
        {{-12002, -3884}}, {{-12398, -2331}, true, {-13051, -1174}, false}, {{-11903, -506}}, {{-13219, 1286}},
        {{-12417, 2227}}, {{-11424, 3198}, true, {-11928, 3444}, false},
        {{-11963, 4004}, true, {-11973, 5160}, false}, {{-11126, 5946}}, {{-10297, 7288}}, {{-9575, 8213}},
        {{-8986, 8853}, true, {-8226, 9027}, true}, {{-7982, 9768}}, {{-6560, 10775}}, {{-5086, 11544}},
        {{-3991, 11967}}, {{-2383, 13720}}, {{-605, 12600}}, {{1531, 12522}},
        {{3290, 12178}, true, {4981, 14765}, false}, {{4761, 11682}}, {{6650, 12749}}, {{7354, 10249}},
        {{8894, 8946}, true, {8878, 8497}, true}, {{9327, 8494}}, {{10804, 8146}}, {{12843, 6883}}, {{11712, 4687}},
        {{12181, 3281}, true, {12245, 1588}, false}, {{10552, 1525}}, {{10473, 0}}};
    tip_between_notches.d = 536;
    tip_between_notches.entry = OFF_ISLAND;
    v.push_back({"grow past a needle tip between two notches keeps the first notch's small round",
                 tip_between_notches});
    /* An island shrunk by 516 where a clipped mitre's true corner lies
     * 1.35 units before the second offset's clipped start, within the
     * rounding of the clip: the corner moves there.  Left at the clipped
     * ends, it cut the margin 1.4 units. */
    OffCase clip_within_rounding;
    clip_within_rounding.edges = {
        {{12240, -349}}, {{13979, -1246}}, {{11977, -2189}}, {{13562, -3610}}, {{14765, -6131}}, {{12239, -6868}},
        {{12241, -8150}}, {{10235, -8410}}, {{9876, -9972}}, {{9627, -12273}}, {{7763, -11692}}, {{6935, -12202}},
        {{6293, -12545}}, {{5019, -13107}, true, {3421, -13868}, true}, {{3669, -15620}},
        {{2648, -13783}, true, {2062, -14772}, false}, {{1228, -13981}}, {{413, -14029}}, {{-758, -15922}},
        {{-1707, -13335}}, {{-2765, -13760}}, {{-4085, -13427}, true, {-2530, -10984}, true}, {{-5241, -12003}},
        {{-6793, -13599}}, {{-7340, -11178}}, {{-8781, -11883}}, {{-10406, -10550}},
        {{-11181, -8482}, true, {-10467, -6857}, true}, {{-12242, -6863}}, {{-12896, -5537}},
        {{-13359, -4303}, true, {-13273, -3841}, true}, {{-13592, -3497}}, {{-14919, -2309}}, {{-14031, -316}},
        {{-13976, 1277}}, {{-13656, 3237}}, {{-11436, 3549}, true, {-10876, 5622}, true}, {{-12998, 5293}},
        {{-12250, 6849}}, {{-12927, 8132}, true, {-12071, 11562}, false},
        {{-10206, 8559}, true, {-10809, 8951}, false}, {{-10337, 9493}}, {{-8809, 9774}, true, {-8146, 10356}, true},
        {{-8509, 11161}}, {{-7458, 11889}}, {{-6969, 12182}}, {{-5770, 12794}}, {{-4272, 11530}}, {{-3276, 13647}},
        {{-2239, 11934}}, {{-1685, 12638}}, {{-890, 14006}}, {{673, 12976}}, {{2818, 14926}}, {{4221, 13385}},
        {{6187, 13903}}, {{6880, 11316}}, {{7783, 11679}}, {{9534, 11804}},
        {{9113, 8665}, true, {10167, 9181}, false}, {{11144, 8531}}, {{11770, 7645}}, {{14391, 7193}},
        {{13049, 5167}}, {{13418, 4114}}, {{12715, 2393}}, {{12028, 752}}, {{14035, 0}}};
    clip_within_rounding.d = -516;
    clip_within_rounding.entry = OFF_ENLARGE;
    v.push_back({"shrink moves a clipped mitre's corner to a crossing within the clip's rounding", clip_within_rounding});
    /* A grow of 131 (an island) and a hole shrunk by 128 where a clipped
     * mitre's true corner lies on one prolongation, 8 and 16 units before
     * the second offset's clipped start but before the first's end: the
     * corner moves there.  Left at the clipped ends, the rounds were cut 4
     * to 5 units. */
    OffCase clip_one_side_grow;
    clip_one_side_grow.edges = {
        {{2769, -177}, true, {3175, -264}, false}, {{2977, -629}, true, {2773, -1399}, true}, {{3401, -909}},
        {{3248, -1108}}, {{2895, -1538}, true, {2756, -1613}, true}, {{2758, -1771}}, {{2356, -1981}},
        {{2196, -2149}}, {{2085, -2529}}, {{1829, -3004}}, {{1406, -2961}}, {{953, -2734}}, {{950, -3409}},
        {{483, -3242}}, {{30, -3598}}, {{-115, -3276}}, {{-376, -3256}}, {{-872, -3159}},
        {{-1088, -3092}, true, {-1389, -3135}, true}, {{-1517, -3411}}, {{-1532, -2898}}, {{-2093, -2793}},
        {{-2397, -2442}, true, {-2168, -2123}, true}, {{-2555, -2053}}, {{-2762, -1764}}, {{-2967, -1393}},
        {{-2757, -1159}}, {{-3562, -929}}, {{-3237, -516}, true, {-3611, -452}, false}, {{-3264, -299}},
        {{-3277, 75}}, {{-3250, 421}}, {{-3616, 1024}, true, {-3422, 1539}, false}, {{-3086, 1103}}, {{-2901, 1525}},
        {{-2833, 1648}}, {{-2653, 1925}}, {{-2392, 2241}}, {{-1904, 2090}, true, {-2091, 2288}, false},
        {{-2050, 2557}, true, {-2015, 2656}, false}, {{-1910, 2663}}, {{-1950, 3078}}, {{-1505, 2912}},
        {{-1325, 2998}}, {{-1181, 3057}}, {{-789, 3181}}, {{-371, 3082}}, {{-139, 3275}}, {{207, 2784}},
        {{691, 3384}}, {{1001, 3582}, true, {1132, 3513}, false}, {{1139, 3365}}, {{1414, 2957}}, {{1966, 2985}},
        {{2093, 2522}}, {{2322, 2313}}, {{2581, 2020}}, {{3137, 1757}, true, {3341, 1450}, false}, {{2986, 1351}},
        {{3160, 870}}, {{3238, 508}}, {{3606, 0}}};
    clip_one_side_grow.d = 131;
    clip_one_side_grow.entry = OFF_ENLARGE;
    v.push_back({"grow moves a clipped mitre's corner to a crossing on one prolongation", clip_one_side_grow});
    OffCase clip_one_side_hole;
    clip_one_side_hole.edges = {
        {{1594, -28}, true, {1862, -864}, true}, {{2017, 0}}, {{1782, 139}}, {{1980, 387}},
        {{2379, 714}, true, {1917, 422}, false}, {{1498, 773}}, {{1697, 1090}},
        {{1756, 1687}, true, {1486, 1114}, false}, {{958, 1464}}, {{1063, 2201}}, {{896, 2211}},
        {{680, 2236}, true, {544, 2234}, true}, {{458, 2129}}, {{63, 2016}}, {{-175, 2010}},
        {{-526, 1947}, true, {-576, 1857}, false}, {{-668, 1903}}, {{-959, 1775}}, {{-1202, 1620}},
        {{-1516, 1331}, true, {-1557, 993}, true}, {{-1248, 849}}, {{-1897, 685}},
        {{-2265, 617}, true, {-2005, 606}, false}, {{-1987, 346}, true, {-2144, 199}, true}, {{-2017, 25}},
        {{-1993, -315}}, {{-1930, -586}}, {{-2016, -1084}}, {{-1686, -1108}}, {{-1587, -1472}},
        {{-1117, -1680}, true, {-1079, -1752}, true}, {{-998, -1753}}, {{-561, -1606}}, {{-508, -1952}},
        {{-321, -1992}}, {{167, -2010}}, {{536, -2346}}, {{656, -1607}}, {{1047, -1724}}, {{1342, -1506}},
        {{1186, -1035}}, {{1941, -1241}}, {{1915, -633}}, {{1686, -378}}};
    clip_one_side_hole.hole = true;
    clip_one_side_hole.d = -128;
    clip_one_side_hole.entry = OFF_POLY;
    v.push_back({"hole shrink moves a clipped mitre's corner to a crossing on one prolongation", clip_one_side_hole});
    /* An island grown by 310 past a needle tip between a side and a
     * notch (radius 357, its offset a chord of a circle of 47) before a
     * wider notch (offset radius 909): that offset's circle passes 1.2
     * units from the chord's end.  Missed by a 1-unit gate, the corner was
     * given up and the tip's round cut off 443 deep. */
    OffCase chord_end_near_circle;
    chord_end_near_circle.edges = {
        {{4651, -429}}, {{5378, -894}}, {{6235, -1721}}, {{4974, -2232}}, {{4440, -3162}}, {{3810, -3899}},
        {{3330, -4316}}, {{2955, -4581}}, {{2258, -4962}}, {{1313, -5291}, true, {2219, -2983}, true},
        {{435, -4705}}, {{-725, -5805}, true, {-764, -5279}, true}, {{-1291, -5296}}, {{-1817, -4734}},
        {{-2500, -3980}}, {{-3416, -4248}, true, {-3608, -3947}, false},
        {{-3356, -3693}, true, {-4194, -4578}, false}, {{-4290, -3363}},
        {{-4834, -2520}, true, {-4777, -2080}, true}, {{-5138, -1822}}, {{-5083, -762}}, {{-5438, 387}},
        {{-4822, 664}}, {{-5223, 1562}}, {{-5554, 2559}}, {{-4760, 2657}}, {{-4421, 3190}}, {{-4585, 4737}},
        {{-3735, 5128}}, {{-2443, 4873}}, {{-2460, 5939}}, {{-1804, 5869}}, {{-791, 5394}}, {{196, 5448}},
        {{1058, 5348}, true, {996, 6360}, false}, {{1969, 6076}}, {{2006, 3777}}, {{3435, 4233}}, {{3010, 3107}},
        {{4526, 3038}, true, {3839, 2255}, true}, {{4857, 2475}}, {{4727, 1473}}, {{5436, 413}}, {{4347, 0}}};
    chord_end_near_circle.d = 310;
    chord_end_near_circle.entry = OFF_ISLAND;
    v.push_back({"grow past a needle tip and a faded notch meets the next notch's offset near the chord's end",
                 chord_end_near_circle});
    /* An island shrunk by 3,909 past an S-bend of two arcs (radii 2,862
     * and 5,742) meeting at a corner turning 1.6 degrees: the offset
     * circles (radii 6,770 and 1,833) all but touch, the next offset
     * starting 23 units past the touching point.  Refused by a 20-unit
     * gate, the corner was bridged back along the last offset: a ring
     * crossing itself. */
    OffCase s_bend_touch;
    s_bend_touch.edges = {
        {{87507, -6099}}, {{81762, -11093}, true, {91916, -11648}, false}, {{85514, -19549}}, {{70622, -23437}},
        {{77508, -41076}}, {{71165, -51286}}, {{60834, -52859}}, {{57578, -66178}, true, {41548, -57181}, true},
        {{45153, -75206}}, {{38384, -78876}}, {{27547, -88360}}, {{17288, -85999}},
        {{9325, -87223}, true, {-12712, -90717}, false}, {{2678, -74562}},
        {{-1091, -94976}, true, {1685, -86425}, true}, {{-5226, -80676}}, {{-12342, -81698}}, {{-23363, -84551}},
        {{-30825, -82125}}, {{-44985, -91931}, true, {-97253, -96656}, false}, {{-51440, -71054}},
        {{-51305, -60635}}, {{-58959, -50965}}, {{-73903, -47256}},
        {{-77553, -40990}, true, {-85630, -50737}, false}, {{-94445, -41652}}, {{-95901, -35957}},
        {{-98859, -22797}}, {{-72717, -3575}}, {{-82150, 8767}}, {{-97784, 19257}, true, {-86360, 20316}, true},
        {{-88071, 31661}}, {{-77979, 40174}}, {{-75010, 45478}}, {{-67190, 56393}}, {{-63733, 60273}},
        {{-46049, 60657}}, {{-54181, 79023}}, {{-45430, 75039}}, {{-33789, 80951}}, {{-24301, 68157}},
        {{-20143, 85376}}, {{-5995, 100710}}, {{1235, 87711}}, {{7629, 94533}},
        {{11105, 87014}, true, {15510, 101423}, false}, {{29925, 97035}},
        {{35770, 80095}, true, {46156, 81546}, true}, {{46222, 92032}}, {{50286, 78551}},
        {{55257, 68127}, true, {57997, 67300}, false}, {{59220, 64713}, true, {61455, 59424}, true},
        {{66666, 57012}, true, {70947, 62792}, false}, {{77747, 60450}, true, {66503, 55271}, true},
        {{74696, 45991}}, {{64137, 35209}}, {{65641, 30026}}, {{84892, 22093}}, {{72280, 7773}}, {{87571, 5104}},
        {{99357, 0}}};
    s_bend_touch.d = -3909;
    s_bend_touch.entry = OFF_ENLARGE;
    v.push_back({"shrink past an S-bend of two arcs meets where their offset circles touch", s_bend_touch});
    /* An island grown by 576 past a bump (radius 1318) into a notch of
     * radius 678 whose corner with the next side closes by 7 degrees: the
     * bump's offset cuts the notch's offset (radius 102) down to 12 units
     * lying 4 units inside the side's offset line.  Run on along its
     * circle to meet that line, the piece met it only on the circle's far
     * side and bulged past the line, losing material 2.3 units deep. */
    OffCase notch_spent_by_side;
    notch_spent_by_side.edges = {
        {{15154, -1986}}, {{15681, -2732}}, {{17505, -4203}}, {{13895, -4876}}, {{15654, -6576}},
        {{14042, -7496}, true, {16004, -10010}, false}, {{12885, -9346}, true, {10304, -13307}, false},
        {{10975, -8627}, true, {10259, -10059}, true}, {{11062, -11445}}, {{9816, -12531}}, {{9315, -13634}},
        {{7924, -13805}}, {{7220, -14186}}, {{5369, -14985}, true, {4526, -14831}, true}, {{3913, -15429}},
        {{1746, -15821}}, {{1031, -15884}, true, {610, -14736}, true}, {{-461, -14148}, true, {-776, -13348}, true},
        {{-1602, -13586}}, {{-2991, -15634}}, {{-3632, -15497}}, {{-4315, -14418}, true, {-4717, -15260}, false},
        {{-5581, -14907}, true, {-6148, -14929}, false}, {{-6535, -14514}},
        {{-8789, -14253}, true, {-8164, -13093}, true}, {{-9451, -12808}, true, {-10079, -13064}, false},
        {{-9990, -12392}}, {{-12777, -12359}}, {{-11852, -10626}}, {{-13256, -8811}}, {{-13695, -8112}},
        {{-14626, -6281}}, {{-15218, -4667}}, {{-15407, -3998}, true, {-16026, -3222}, false}, {{-15755, -2267}},
        {{-14637, -250}}, {{-15797, 1952}}, {{-15445, 3847}}, {{-15185, 4773}}, {{-13755, 5516}}, {{-12808, 6770}},
        {{-14392, 8341}}, {{-12568, 9768}}, {{-12305, 11243}}, {{-11806, 12071}},
        {{-10123, 12284}, true, {-9228, 12428}, true}, {{-8831, 13243}}, {{-7329, 14130}}, {{-5377, 14982}},
        {{-4954, 16693}}, {{-3107, 17214}}, {{-1589, 13602}}, {{-323, 17984}}, {{1914, 15802}}, {{3663, 15490}},
        {{4924, 12808}}, {{6200, 13183}}, {{8103, 13700}}, {{10018, 13572}, true, {10930, 12697}, false},
        {{11066, 11441}}, {{12319, 10080}}, {{12806, 9453}}, {{13886, 7781}},
        {{14429, 6721}, true, {15258, 6319}, false}, {{14956, 5448}}, {{15458, 3796}}, {{13567, 2210}},
        {{15810, 1842}}, {{15917, 0}}};
    notch_spent_by_side.d = 576;
    notch_spent_by_side.entry = OFF_ISLAND;
    v.push_back({"grow past a bump into a notch whose offset's rest the next side spends", notch_spent_by_side});
    /* A hole grown by 104 past a tip of 31 degrees between a side and a
     * notch (radius 144, its offset of 40 too short to keep) before a
     * bump.  The side's offset, meeting the record before 4 units from
     * its end, runs on 196 units past the tip; not cut back where the
     * tip's round begins, the rounds were given up and the bridge to the
     * bump's offset cut the tip's round 23 deep. */
    OffCase run_on_past_tip;
    run_on_past_tip.edges = {
        {{1576, -43}}, {{1576, 0}}, {{1242, 164}}, {{1470, 569}}, {{1580, 790}}, {{1299, 892}}, {{1073, 850}},
        {{1136, 1093}}, {{1011, 1209}}, {{874, 1461}, true, {741, 1578}, true}, {{618, 1450}}, {{613, 1888}},
        {{316, 1544}, true, {343, 1354}, false}, {{159, 1301}, true, {155, 1199}, false}, {{58, 1167}}, {{-302, 1683}},
        {{-499, 1495}, true, {-670, 1432}, false}, {{-807, 1552}}, {{-775, 1099}},
        {{-916, 1131}, true, {-1016, 1028}, true}, {{-1018, 884}, true, {-892, 690}, false}, {{-1123, 683}},
        {{-1294, 403}}, {{-1575, 70}, true, {-832, 591}, false}, {{-1237, -221}}, {{-1471, -567}}, {{-1420, -685}},
        {{-1150, -695}}, {{-1023, -865}}, {{-1113, -1499}}, {{-1062, -1681}}, {{-589, -1462}},
        {{-441, -1513}, true, {-20, -1560}, false}, {{-243, -1920}}, {{0, -1576}}, {{339, -1355}}, {{595, -1221}},
        {{676, -991}}, {{976, -1238}, true, {958, -1075}, false}, {{1118, -1111}}, {{1230, -986}}, {{1623, -744}},
        {{1788, -330}, true, {1949, 11}, true}};
    run_on_past_tip.hole = true;
    run_on_past_tip.d = -104;
    run_on_past_tip.entry = OFF_POLY;
    v.push_back({"hole grown past a tip and a faded notch cuts the side's run-on back to the tip's round",
                 run_on_past_tip});
    /* An island enlarged by 231 whose sharp tip's mitre passes 168 units
     * from another vertex: the engine gives up at every distance it
     * tries, and the island's round offset stands in.  Built from the
     * boolean engine's strokes, that outline lost 88 units beyond the
     * chord of a bump of radius 328 (its ends 453 apart, drawn as its
     * chord's stroke), 53 along a side rising 156 over 1,216 (snapped
     * level) and 15 where a corner's round was chained as its chord. */
    OffCase round_fallback_strokes;
    round_fallback_strokes.edges = {
        {{3341, -372}}, {{2801, -899}}, {{2400, -1701}, true, {2666, -3525}, false},
        {{1658, -1982}, true, {1416, -2204}, true}, {{1650, -2435}}, {{878, -2807}, true, {701, -2974}, false},
        {{468, -2904}, true, {-105, -3355}, false}, {{-318, -2658}}, {{-659, -2112}}, {{-1525, -3536}},
        {{-1177, -1771}}, {{-2210, -2807}}, {{-1818, -1515}}, {{-2268, -1309}}, {{-2196, -864}}, {{-2295, -610}},
        {{-3676, -658}}, {{-2920, 351}, true, {-1165, -561}, true}, {{-2360, 1015}},
        {{-2219, 1931}, true, {-1808, 2018}, false}, {{-1564, 1676}}, {{-2126, 2953}}, {{-910, 2797}},
        {{-233, 2932}}, {{96, 2940}}, {{371, 2918}, true, {581, 2141}, true},
        {{1155, 2705}, true, {1496, 781}, true}, {{1964, 2678}}, {{2464, 2244}, true, {2617, 1628}, false},
        {{2026, 1398}, true, {1524, -389}, true}, {{2772, 985}}, {{2194, 368}}, {{2941, 0}, true, {3329, 17}, false}};
    round_fallback_strokes.d = 231;
    round_fallback_strokes.entry = OFF_ENLARGE;
    v.push_back({"an enlarge the engine gives up on gets a round offset keeping short arcs and slanted sides",
                 round_fallback_strokes});
    /* An island shrunk by 464 past a bump of radius 366 whose side before
     * passes 18 units from the bump's second end: that side's offset
     * enters the circle about the end just where the next offset crosses
     * it, 13 units past where that offset starts on the circle.  Rounded
     * back to that start, the outline retraced the piece and touched
     * itself. */
    OffCase bump_end_behind;
    bump_end_behind.edges = {
        {{11916, -636}}, {{11750, -2083}}, {{10014, -3293}}, {{11629, -4979}, true, {11053, -4808}, true},
        {{10696, -5291}}, {{8835, -5477}}, {{9490, -7234}}, {{8344, -8531}},
        {{7764, -9062}, true, {6541, -6944}, true}, {{5710, -9244}, true, {4863, -9787}, true}, {{5348, -10668}},
        {{3853, -11294}}, {{2403, -13064}, true, {4083, -8914}, true}, {{755, -11909}}, {{117, -11933}},
        {{-784, -11907}}, {{-2478, -11673}}, {{-3495, -12016}}, {{-4452, -11072}}, {{-5250, -10716}},
        {{-6255, -10163}}, {{-7424, -9343}}, {{-9096, -10209}}, {{-8785, -8076}}, {{-9846, -6742}}, {{-10164, -6253}},
        {{-10674, -5336}}, {{-11338, -3722}}, {{-12966, -2468}}, {{-12616, -668}}, {{-10090, 894}}, {{-11734, 2170}},
        {{-11344, 3702}, true, {-12210, 4902}, false}, {{-10755, 5170}}, {{-10531, 5612}, true, {-9615, 3749}, true},
        {{-8667, 5596}}, {{-9288, 7493}}, {{-7711, 7789}, true, {-7442, 8439}, true}, {{-7756, 9069}},
        {{-6080, 8210}}, {{-5909, 10367}, true, {-5555, 10273}, true}, {{-5441, 10621}, true, {-5531, 9309}, true},
        {{-4717, 10342}}, {{-4041, 11228}}, {{-2887, 12282}}, {{-1906, 11780}, true, {-3676, 8520}, true},
        {{-630, 10637}}, {{-194, 11076}}, {{1378, 11853}}, {{3150, 11510}}, {{3605, 10129}}, {{4811, 10132}},
        {{5634, 10519}}, {{5986, 9702}}, {{8435, 9985}}, {{8353, 8523}}, {{9559, 7143}},
        {{10201, 6192}, true, {11001, 6997}, false}, {{11856, 6251}}, {{11181, 4169}}, {{11636, 2647}},
        {{11847, 1431}}, {{10688, 0}}};
    bump_end_behind.d = -464;
    bump_end_behind.entry = OFF_ISLAND;
    v.push_back({"shrink past a bump meets the next offset where the side's offset enters the end's circle",
                 bump_end_behind});
    /* An island grown by 103 past two notches (radii 256 and 177) meeting
     * at a tip: the round about the tip is two legs of 11 and 8 units.
     * Merged one after the other into the first notch's offset when the
     * loop was cut out, the second moved the arc's end 2.5 units off its
     * circle towards the tip, and the refitted arc passed 1.8 units inside
     * the round there. */
    OffCase round_legs_merged;
    round_legs_merged.edges = {
        {{2360, -220}}, {{1916, -415}}, {{2540, -814}}, {{2135, -1029}}, {{2266, -1329}, true, {2323, -1575}, false},
        {{2075, -1527}, true, {1820, -1553}, false}, {{1662, -1351}, true, {1744, -1508}, false}, {{1679, -1673}},
        {{1722, -2153}, true, {1235, -2618}, false}, {{1343, -1953}}, {{1145, -2484}}, {{857, -2209}}, {{739, -2394}},
        {{658, -2645}}, {{332, -2346}}, {{111, -2367}}, {{-23, -2370}}, {{-410, -2706}, true, {-202, -2478}, true},
        {{-469, -2323}}, {{-659, -2100}}, {{-1134, -2435}, true, {-1056, -2266}, true},
        {{-1116, -2090}, true, {-1077, -1882}, true}, {{-1236, -2022}}, {{-1453, -1872}, true, {-1495, -1796}, true},
        {{-1577, -1769}}, {{-1736, -1614}}, {{-1935, -1368}}, {{-2411, -1219}, true, {-2468, -943}, false},
        {{-2237, -782}}, {{-2140, -430}}, {{-2707, -175}}, {{-2370, 20}}, {{-2333, 416}},
        {{-2260, 712}, true, {-2352, 879}, false}, {{-2301, 1063}}, {{-1814, 1173}}, {{-1880, 1442}}, {{-1692, 1660}},
        {{-1792, 1969}}, {{-1280, 1708}, true, {-1281, 1936}, false}, {{-1114, 2091}}, {{-884, 2199}}, {{-646, 2280}},
        {{-272, 2354}}, {{63, 2369}}, {{223, 2359}}, {{474, 2322}}, {{713, 2260}},
        {{876, 2202}, true, {1395, 1861}, true}, {{1262, 2468}}, {{1344, 1952}}, {{1598, 1750}},
        {{1910, 1610}, true, {1958, 2021}, false}, {{2198, 1684}}, {{2046, 1196}}, {{1850, 942}}, {{2572, 883}},
        {{2302, 563}}, {{2221, 261}, true, {2365, 35}, true}, {{2631, 0}}};
    round_legs_merged.d = 103;
    round_legs_merged.entry = OFF_POLY;
    v.push_back({"grow past a tip between notches keeps the round's legs off the notch's offset", round_legs_merged});
    /* An island shrunk by 4,210 where a notch arc (radius 12,956) runs
     * into a bump arc (radius 57,485): their offsets cross 14,200 from
     * the vertex, past its corner zone.  The notch's offset, its ends
     * rounded when offset and again when trimmed, lay 1.1 nearer the notch
     * than the distance, and the crossing, rounded to its nearest whole
     * point, 0.5 more; with the piece's centre refitted on the way out, the
     * margin was cut by 2.09 there. */
    OffCase arcs_cross_rounded;
    arcs_cross_rounded.edges = {
        {{98126, -10457}}, {{111423, -21738}}, {{100736, -32387}, true, {100178, -38695}, true},
        {{105303, -42414}, true, {100663, -43862}, true}, {{102761, -48246}}, {{97321, -58448}}, {{104201, -70228}},
        {{91208, -67593}}, {{86533, -73482}}, {{72702, -78422}}, {{66341, -92122}}, {{58933, -108252}},
        {{51792, -108084}}, {{31851, -92483}}, {{21316, -111504}}, {{5618, -113384}}, {{-5145, -113407}},
        {{-13169, -106032}, true, {-15727, -121263}, false}, {{-26656, -110350}}, {{-32010, -108917}},
        {{-46702, -111104}}, {{-50862, -101492}}, {{-56815, -98284}}, {{-69420, -89825}}, {{-79224, -81309}},
        {{-92984, -74367}}, {{-103136, -71544}}, {{-110725, -65974}}, {{-92083, -46424}}, {{-90510, -40848}},
        {{-107042, -37810}}, {{-108984, -31782}}, {{-112441, -15641}, true, {-114349, -13604}, false},
        {{-112972, -11177}}, {{-113521, -795}}, {{-101304, 4078}}, {{-98033, 11071}, true, {-107936, 12450}, false},
        {{-111405, 21828}}, {{-107949, 35137}}, {{-106349, 39717}}, {{-102656, 48470}, true, {-113105, 56130}, false},
        {{-110405, 68801}, true, {-110035, 11317}, true}, {{-77249, 58536}}, {{-86161, 73918}},
        {{-78158, 75380}, true, {-89570, 80737}, false}, {{-77211, 83223}},
        {{-66834, 91765}, true, {-58823, 84398}, true}, {{-62961, 94464}}, {{-53824, 99953}}, {{-38898, 106651}},
        {{-36507, 119302}}, {{-19791, 111785}, true, {-8152, 110739}, false}, {{-12894, 100058}},
        {{-4901, 118132}, true, {-3162, 102259}, true}, {{8461, 113208}, true, {8195, 120411}, false},
        {{15238, 121942}}, {{21710, 111428}}, {{29918, 109510}}, {{42529, 105256}}, {{48795, 89737}},
        {{61392, 95491}}, {{74200, 85918}}, {{84533, 75775}}, {{88995, 70481}}, {{94573, 62798}}, {{91896, 53026}},
        {{109631, 48037}}, {{107756, 35723}}, {{111209, 22808}}, {{112894, 11942}, true, {110104, 5807}, true},
        {{113524, 0}}};
    arcs_cross_rounded.d = -4210;
    arcs_cross_rounded.entry = OFF_ENLARGE;
    v.push_back({"shrink keeps the margin where a notch's and a bump's offsets cross", arcs_cross_rounded});
    /* An island grown by 4,373 past a bump (radius 4,378, offset 8,751)
     * ending in a side of 181, whose offset lies wholly inside the bump's,
     * before a side turning by 47 degrees.  The mitre's first leg, run on
     * 1,915 past that offset, cut the bump's offset, whose rest past the
     * cut swells 8 units beyond the second leg: dropped with the loop,
     * the material there was lost 6 deep. */
    OffCase bump_past_mitre_leg;
    bump_past_mitre_leg.edges = {
        {{116243, -181}}, {{104457, -11060}}, {{112794, -28107}}, {{109555, -38863}}, {{105161, -49535}},
        {{98865, -61141}}, {{90598, -72833}}, {{73301, -67702}}, {{73860, -89762}}, {{59721, -80408}},
        {{48744, -91389}}, {{41265, -108673}}, {{35841, -110580}}, {{20397, -114440}, true, {18664, -119193}, false},
        {{15561, -115197}}, {{3795, -108149}}, {{-1612, -116232}}, {{-11738, -109916}}, {{-23820, -98945}},
        {{-39464, -102471}}, {{-49330, -105257}}, {{-54283, -102790}}, {{-61493, -84580}}, {{-64979, -82144}},
        {{-95553, -89642}, true, {-124511, -77815}, false}, {{-95357, -66480}, true, {-92604, -56728}, true},
        {{-102542, -54751}}, {{-107506, -44214}, true, {-107101, -37357}, true}, {{-111683, -32239}},
        {{-114587, -19552}, true, {-117006, -15764}, false}, {{-115676, -11470}}, {{-116215, 2569}},
        {{-130602, 11492}}, {{-108867, 23281}}, {{-112430, 29528}}, {{-123121, 48689}}, {{-105937, 47853}},
        {{-105158, 64382}, true, {-101205, 70832}, false}, {{-96354, 65027}},
        {{-92805, 69998}, true, {-98271, 80987}, false}, {{-86440, 77722}}, {{-69688, 82951}}, {{-67332, 94757}},
        {{-47699, 90947}}, {{-42707, 118019}}, {{-32628, 111570}, true, {-15286, 127620}, false}, {{-14772, 103996}},
        {{-2575, 123556}}, {{9166, 115881}}, {{17560, 114909}}, {{22489, 114047}},
        {{29575, 112418}, true, {16383, 138402}, false}, {{42388, 125252}}, {{55594, 112624}}, {{61070, 98909}},
        {{66003, 95687}}, {{66879, 80330}}, {{82989, 81396}}, {{86000, 78208}}, {{87797, 60172}}, {{87733, 51290}},
        {{104395, 51130}}, {{109390, 39325}}, {{113770, 23854}}, {{114694, 18917}}, {{115400, 13981}},
        {{115978, 7856}, true, {114182, 3863}, true}, {{116243, 0}}};
    bump_past_mitre_leg.d = 4373;
    bump_past_mitre_leg.entry = OFF_ISLAND;
    v.push_back({"grow past a bump and a short side keeps the bump's offset swelling past the mitre's second leg",
                 bump_past_mitre_leg});
    /* An island enlarged by 11,031 past a bump (radius 49,007) whose end
     * meets a side turning back by 177 degrees, the side ending at a tip
     * that turns by 133: the tip's mitre runs the side's offset on 25,000
     * units, inside the bump's offset, across the offset of the side
     * before the bump.  Cut there, the loop took the bump offset's start,
     * which passes 313 units outside the mitre's other leg. */
    OffCase side_leg_back;
    side_leg_back.edges = {
        {{225013, -41}}, {{194936, -32166}, true, {224136, -69088}, true}, {{271206, -68501}},
        {{219509, -97643}, true, {173592, -89422}, true}, {{206943, -122036}}, {{189425, -147772}}, {{181753, -157112}},
        {{162670, -176796}}, {{151399, -186539}}, {{124448, -205502}}, {{86245, -196393}},
        {{74824, -228298}, true, {59835, -226292}, true}, {{47797, -235444}},
        {{7750, -240122}, true, {-6636, -249461}, false}, {{-20505, -239370}, true, {-55540, -235492}, false},
        {{-43393, -202402}}, {{-72440, -229065}}, {{-110227, -213468}, true, {-124697, -191628}, false},
        {{-113508, -167939}}, {{-149848, -187787}}, {{-179335, -159867}}, {{-237195, -143742}},
        {{-217582, -101866}, true, {-175232, -69954}, true}, {{-227916, -75977}},
        {{-233868, -54993}, true, {-230384, -38695}, true}, {{-239001, -24430}, true, {-263582, -22713}, false},
        {{-274182, -469}}, {{-238911, 25297}}, {{-235500, 47519}}, {{-241861, 69521}}, {{-224668, 85104}},
        {{-213637, 109898}}, {{-197611, 136632}}, {{-181501, 180018}}, {{-161235, 178106}}, {{-130124, 201956}},
        {{-97405, 219615}}, {{-77143, 227525}}, {{-44529, 236084}, true, {-30941, 215294}, true},
        {{-23756, 239069}, true, {-3367, 185771}, true}, {{15076, 239773}}, {{30502, 238303}},
        {{60161, 187737}, true, {93396, 184786}, true}, {{105158, 216010}}, {{136101, 197977}}, {{170950, 219478}},
        {{188457, 206448}}, {{185522, 152644}}, {{205027, 125229}}, {{212701, 111700}}, {{211711, 85699}},
        {{260114, 61659}}, {{239762, 15250}, true, {204194, 48964}, true}, {{206250, 0}}};
    side_leg_back.d = 11031;
    side_leg_back.entry = OFF_ENLARGE;
    v.push_back({"enlarge past a bump into a side turning back keeps the bump's offset from the tip's leg",
                 side_leg_back});
    /* An island shrunk by 16,324 past a notch (radius 54,991) running on
     * tangent into a side: the line, started where the side's offset
     * touches the notch offset's circle, closed by itself and left 12
     * units of the side's offset and 151 of the notch's, a sliver of
     * sagitta 0.04.  Stored as a loop, the clean-up's union refitted the
     * outline's arc through it, its start 6.5 units off the true crossing:
     * material lost 2 deep. */
    OffCase tangent_sliver;
    tangent_sliver.edges = {
        {{294239, -24010}}, {{286975, -69270}, true, {238619, -83546}, true}, {{267508, -124869}},
        {{251298, -185148}}, {{219985, -196874}}, {{188186, -227462}}, {{146982, -236870}}, {{133746, -263182}},
        {{97077, -253334}}, {{85957, -282426}, true, {77653, -360240}, false}, {{38029, -292757}},
        {{-2460, -328225}}, {{-57791, -289505}, true, {-112374, -268330}, false}, {{-74112, -224016}},
        {{-150392, -254038}}, {{-199362, -217733}}, {{-211751, -205704}}, {{-244627, -165259}},
        {{-217050, -106826}, true, {-252295, -178891}, false}, {{-276845, -102518}},
        {{-236367, -42580}, true, {-281032, -39665}, false}, {{-295203, 2792}}, {{-339127, 51916}},
        {{-281166, 89990}}, {{-263845, 132433}}, {{-251283, 154950}}, {{-233596, 210110}}, {{-217092, 241258}},
        {{-208455, 283999}}, {{-151709, 253254}}, {{-91394, 218139}},
        {{-64852, 349911}, true, {-9861, 350047}, false}, {{-9745, 295056}}, {{17555, 294694}},
        {{42288, 292172}, true, {84057, 372851}, false}, {{87169, 282054}},
        {{130112, 264998}, true, {41427, 221218}, true}, {{134718, 188378}}, {{250902, 227832}},
        {{198459, 132294}, true, {231890, 158811}, false}, {{264447, 131227}, true, {314231, 118467}, false},
        {{285262, 76016}}, {{315264, 49813}}, {{258816, 0}}};
    tangent_sliver.d = -16324;
    tangent_sliver.entry = OFF_ISLAND;
    v.push_back({"shrink past a notch running on tangent into a side stores no sliver", tangent_sliver});
    /* A hole grown by 164 past a tip turning by 165 degrees into a notch
     * of radius 164, whose offset shrinks to a point at its centre.  The
     * tip's mitre lies far beyond the corner allowance; the notch's corners
     * were taken by cutting the side's offset back 276 units to where its
     * line meets the notch's end line, and the line went on from there to
     * the notch's centre across the tip's round: material lost 196 deep. */
    OffCase tip_into_vanished_notch;
    tip_into_vanished_notch.edges = {
        {{3214, -370}, true, {3334, -15}, false}, {{3709, 0}}, {{4208, 620}},
        {{3523, 1162}, true, {3085, 1244}, false}, {{3344, 1606}}, {{2572, 1734}},
        {{2805, 2427}, true, {2664, 2458}, false}, {{2644, 2601}}, {{2433, 2800}}, {{2068, 2670}},
        {{2200, 3471}, true, {2103, 4376}, true}, {{1564, 3643}}, {{1028, 3564}}, {{487, 3677}}, {{-126, 4258}},
        {{-682, 4260}}, {{-833, 3615}, true, {-775, 4020}, true}, {{-1159, 4161}},
        {{-1740, 3942}, true, {-1719, 3668}, false}, {{-1989, 3617}}, {{-2039, 3099}}, {{-2549, 2986}},
        {{-3089, 2661}}, {{-3091, 2051}}, {{-3393, 1498}}, {{-3227, 938}}, {{-3881, 594}, true, {-3846, 434}, true},
        {{-3689, 385}}, {{-3706, -154}}, {{-3628, -772}}, {{-3568, -1013}}, {{-3513, -1190}}, {{-3106, -1261}},
        {{-3209, -1861}}, {{-3042, -2122}}, {{-3169, -2781}, true, {-2827, -2944}, true},
        {{-2518, -2724}, true, {-2424, -2968}, true}, {{-2167, -3011}}, {{-2013, -3856}, true, {-1848, -4425}, true},
        {{-1444, -3991}}, {{-919, -3594}, true, {-429, -3860}, true}, {{-602, -3330}}, {{-491, -3677}},
        {{-144, -3286}, true, {-74, -3880}, true}, {{488, -3677}}, {{679, -3170}, true, {902, -3097}, false},
        {{1120, -3186}}, {{1845, -3876}, true, {1432, -3402}, false}, {{1997, -3126}}, {{2031, -2406}},
        {{2156, -2199}, true, {2610, -1770}, false}, {{2885, -2331}}, {{3146, -1966}}, {{2952, -1560}},
        {{3423, -1430}}, {{3583, -959}}};
    tip_into_vanished_notch.hole = true;
    tip_into_vanished_notch.d = -164;
    tip_into_vanished_notch.entry = OFF_POLY;
    v.push_back({"hole grown past a sharp tip into a notch whose offset vanishes rounds the tip",
                 tip_into_vanished_notch});
    /* A hole grown by 128 past a bump (radius 744), a side of 21 units and
     * a bump (radius 188): the corner before the side opens, the one after
     * it closes onto the second bump's offset, which leaves the round about
     * the side's start 21 units before the side's offset ends.  The line,
     * carried to that end by a step across the round, was cut where the
     * step meets the bump's offset: material lost 1.2 deep. */
    OffCase step_past_round_exit;
    step_past_round_exit.edges = {
        {{3758, -21}}, {{3758, 0}, true, {3584, 70}, false}, {{3502, 239}}, {{3708, 608}}, {{3896, 918}},
        {{3510, 1343}}, {{3334, 1734}, true, {3176, 1461}, false}, {{2966, 1696}, true, {3354, 1801}, true},
        {{3105, 2116}}, {{2979, 2657}}, {{2354, 2318}}, {{2844, 3063}}, {{2424, 2871}},
        {{2087, 3125}, true, {1220, 2886}, false}, {{1923, 3447}}, {{1397, 2954}},
        {{1323, 3074}, true, {1179, 3305}, true}, {{932, 3190}}, {{805, 3459}}, {{639, 3703}}, {{495, 4033}},
        {{50, 3304}}, {{-83, 3757}, true, {-296, 3602}, false}, {{-532, 3720}},
        {{-938, 3639}, true, {-902, 3985}, true}, {{-1248, 4016}, true, {-989, 3565}, false}, {{-1368, 3210}},
        {{-1767, 3050}}, {{-2110, 3268}}, {{-2379, 2909}}, {{-2516, 2791}}, {{-2735, 2577}}, {{-2968, 2304}},
        {{-3084, 2146}}, {{-3200, 1969}}, {{-3397, 1607}}, {{-3511, 1339}},
        {{-3580, 1142}, true, {-3542, 901}, false}, {{-3690, 708}}, {{-3265, 369}, true, {-3736, 501}, true},
        {{-3895, 39}, true, {-3492, 591}, false}, {{-3452, -91}}, {{-3268, -272}}, {{-3514, -742}}, {{-3538, -1265}},
        {{-3464, -1456}, true, {-3215, -1540}, false}, {{-3306, -1787}}, {{-3098, -2127}}, {{-2842, -2459}},
        {{-2758, -2738}}, {{-2312, -2962}}, {{-1954, -3210}}, {{-1619, -3391}},
        {{-1282, -3532}, true, {-1112, -3726}, false}, {{-1229, -3956}, true, {-438, -4120}, true}, {{-594, -3327}},
        {{-453, -3730}}, {{-237, -3238}}, {{108, -3756}}, {{495, -3725}}, {{656, -3700}},
        {{1150, -4017}, true, {721, -3721}, false}, {{1215, -3556}}, {{1650, -3549}}, {{1798, -3299}},
        {{2221, -3031}, true, {2085, -2626}, false}, {{2448, -2851}}, {{2565, -2746}},
        {{2745, -2351}, true, {2978, -2523}, true}, {{3020, -2236}}, {{2841, -1883}}, {{3379, -2046}},
        {{3754, -1716}}, {{3105, -994}}, {{3355, -853}}, {{3431, -589}, true, {3085, -319}, false},
        {{3522, -362}, true, {3052, 215}, false}};
    step_past_round_exit.hole = true;
    step_past_round_exit.d = -128;
    step_past_round_exit.entry = OFF_POLY;
    v.push_back({"hole grown past a short side between bumps rounds its start up to the next bump's offset",
                 step_past_round_exit});
    /* An island (listed clockwise) shrunk by 133 through the enlarge: a
     * side of 279 runs from a tip of 37 degrees (after a notch of radius
     * 358) into a notch of radius 120.  The line starts on the side's
     * offset where the first notch's offset leaves it, and the second
     * notch's offset cuts that piece 8.6 units on: the piece, once the
     * line's only record was dropped, had nothing to merge into and was
     * lost, and the first notch's offset, coming round last, found no
     * crossing on the second's and was bridged back from past the tip,
     * 106 units outside the input. */
    OffCase start_piece;
    start_piece.edges = {
        {{1865, -79}}, {{1825, -389}}, {{1376, -487}, true, {1186, -849}, true}, {{1539, -1056}}, {{1396, -1238}},
        {{1164, -1459}}, {{1018, -1564}}, {{933, -1885}}, {{331, -1837}, true, {78, -1709}, false}, {{49, -1427}},
        {{-361, -1831}}, {{-723, -1939}, true, {-1071, -1394}, true}, {{-1182, -2031}, true, {-1467, -1738}, false},
        {{-1181, -1445}}, {{-1413, -1220}}, {{-1521, -1082}}, {{-1409, -810}}, {{-2103, -644}}, {{-1845, -282}},
        {{-2007, 16}}, {{-2182, 389}}, {{-1481, 428}}, {{-1669, 835}}, {{-1452, 1172}},
        {{-1079, 1523}, true, {-1042, 1879}, false}, {{-697, 1974}}, {{-476, 1804}, true, {-375, 1868}, false},
        {{-257, 1848}}, {{121, 1862}}, {{553, 1783}, true, {671, 1797}, false}, {{751, 1708}}, {{1172, 1452}},
        {{1327, 1313}, true, {561, 990}, true}, {{1357, 751}}, {{2002, 858}}, {{1794, 513}}, {{1851, 240}},
        {{1866, 0}, true, {1887, -40}, false}};
    start_piece.d = -133;
    start_piece.entry = OFF_ENLARGE;
    v.push_back({"enlarge shrinking past a tip keeps the line's first piece where the next notch's offset cuts it",
                 start_piece});
    /* An island (listed clockwise) grown by 495 through the enlarge: a
     * bump of radius 800 ends at a corner closing by 18 degrees onto a
     * side of 60, too short to keep, whose other corner closes by 33
     * degrees.  The line stepped from the bump's offset end to that side's
     * offset end, and the next side's offset, mitred on the step's line,
     * started past where it leaves the bump offset's circle: the step's
     * piece cut the corner, material lost 1.9 deep. */
    OffCase step_past_bump;
    step_past_bump.edges = {
        {{6332, -60}}, {{7772, -2405}}, {{5791, -2563}}, {{4898, -4014}}, {{3708, -5134}}, {{3664, -6827}},
        {{2208, -5936}}, {{1091, -6238}}, {{-99, -6332}}, {{-863, -5661}}, {{-2219, -7410}}, {{-3095, -5525}},
        {{-3109, -3518}}, {{-4681, -4265}, true, {-5564, -3793}, false}, {{-5681, -2798}}, {{-5884, -2341}},
        {{-6313, -498}}, {{-6211, 1234}}, {{-5102, 2103}}, {{-5530, 3086}}, {{-5230, 3571}}, {{-4101, 4825}},
        {{-2497, 5820}, true, {-1619, 5328}, true}, {{-1161, 6225}}, {{-303, 4477}}, {{574, 6307}}, {{1944, 6027}},
        {{2515, 5812}}, {{4798, 6085}}, {{3680, 3042}, true, {4614, 2709}, true}, {{5389, 3327}},
        {{5262, 1607}, true, {5312, 615}, true}, {{6305, 597}, true, {5578, 264}, true}, {{6333, 0}}};
    step_past_bump.d = 495;
    step_past_bump.entry = OFF_ENLARGE;
    v.push_back({"enlarge past a bump and a short side meets the bump's offset, not the step's line", step_past_bump});
    /* A hole grown by 192 past an arc of radius 452, a side of 46 whose
     * offset lies inside the arc offset's circle, and a tip: the step from
     * the arc's offset to that side's offset was run on along its line to
     * the next side's offset, past where that offset leaves the arc
     * offset's circle, and the arc's offset cut by the run-on: a chord 28
     * units short of the distance. */
    OffCase step_past_arc_offset;
    step_past_arc_offset.edges = {
        {{4099, -24}}, {{4060, 0}}, {{4583, 509}}, {{4546, 773}}, {{4468, 1138}, true, {4912, 1592}, true},
        {{4286, 1699}}, {{4560, 2042}}, {{4016, 2265}}, {{3654, 2812}}, {{3429, 3083}, true, {3989, 3420}, true},
        {{3524, 3880}}, {{2835, 3636}}, {{2454, 3904}}, {{2623, 4629}}, {{1941, 4182}}, {{1702, 4836}}, {{914, 4520}},
        {{192, 4607}, true, {36, 4751}, true}, {{-121, 4609}}, {{-277, 3841}}, {{-685, 3834}}, {{-1177, 4458}},
        {{-1890, 4206}}, {{-2518, 3863}}, {{-3447, 4034}}, {{-3483, 3021}},
        {{-3296, 2283}, true, {-3594, 1596}, false}, {{-4062, 2181}}, {{-4160, 1988}}, {{-4691, 1536}},
        {{-4513, 947}}, {{-4250, 298}}, {{-4826, -297}}, {{-4570, -610}, true, {-4637, -756}, true}, {{-4527, -874}},
        {{-4377, -1450}}, {{-4099, -2111}}, {{-4253, -3070}}, {{-3077, -3014}, true, {-3160, -3829}, true},
        {{-2733, -3130}}, {{-2559, -3836}}, {{-2271, -4013}}, {{-1826, -4234}}, {{-1399, -4394}},
        {{-1078, -4483}, true, {-983, -4578}, true}, {{-857, -4531}}, {{-367, -4256}, true, {-154, -4126}, false},
        {{71, -4235}}, {{413, -4592}}, {{1115, -4474}}, {{1788, -4250}}, {{2435, -3916}}, {{2846, -3628}},
        {{3061, -3449}, true, {3489, -3188}, true}, {{3105, -2866}, true, {3361, -2671}, false}, {{3580, -2906}},
        {{4280, -3039}}, {{3918, -2431}}, {{4049, -2206}, true, {3665, -1859}, false}, {{4171, -1967}},
        {{4883, -2044}}, {{4362, -1495}}, {{4494, -1031}}, {{4588, -463}, true, {4136, -474}, false}};
    step_past_arc_offset.hole = true;
    step_past_arc_offset.d = -192;
    step_past_arc_offset.entry = OFF_POLY;
    v.push_back({"hole grow past an arc and a short side cuts the arc's offset where the next side's offset leaves it",
                 step_past_arc_offset});
    /* A hole grown by 276 past an arc of radius 234 (turned inside out)
     * into a tip of 165 degrees, the arc the line's last edge: the line
     * ended where the arc's end lines cross, 17 units off the circle about
     * the tip, and the closing joined it straight to the line's start,
     * cutting the tip's round 5.3 deep. */
    OffCase inside_out_arc_closing;
    inside_out_arc_closing.edges = {
        {{5333, -283}, true, {5680, -346}, true}, {{5747, 0}}, {{5236, 1052}}, {{5038, 1772}},
        {{4860, 2213}, true, {4196, 2455}, false}, {{4311, 3152}}, {{3878, 4186}}, {{3282, 5086}}, {{1998, 4952}},
        {{1252, 4775}}, {{1039, 5238}, true, {984, 5466}, true}, {{783, 5586}}, {{218, 5049}}, {{-828, 5276}},
        {{-1696, 5064}, true, {-749, 4214}, false}, {{-1997, 3967}}, {{-2746, 4580}}, {{-2858, 3139}},
        {{-4985, 3891}}, {{-3864, 2212}}, {{-4230, 1377}, true, {-4729, 1670}, true}, {{-5178, 1305}}, {{-5314, 531}},
        {{-5340, -29}}, {{-5735, -622}}, {{-5188, -1267}}, {{-5041, -1761}}, {{-4751, -2437}}, {{-4547, -2800}},
        {{-4175, -3329}}, {{-3521, -4015}}, {{-2760, -4572}, true, {-2254, -4894}, false},
        {{-2078, -5467}, true, {-1803, -5357}, false}, {{-1674, -5624}}, {{-882, -6267}}, {{275, -6249}},
        {{1219, -5199}, true, {993, -4626}, false}, {{1420, -4183}}, {{2061, -4050}}, {{3140, -4320}},
        {{3499, -4034}}, {{3736, -3816}, true, {4081, -3291}, false}, {{4709, -3305}}, {{5133, -3195}},
        {{4797, -2347}, true, {4798, -1790}, false}, {{5162, -1369}}, {{5233, -1067}}};
    inside_out_arc_closing.hole = true;
    inside_out_arc_closing.d = -276;
    inside_out_arc_closing.entry = OFF_POLY;
    v.push_back({"hole grow closing past an arc turned inside out into a tip keeps the tip's round",
                 inside_out_arc_closing});
    /* A hole grown by 131 whose line starts on a notch of radius 509 after
     * a tip of 51 degrees, the notch of radius 213 before the tip (its
     * offset a radius of 82) too small to seed from: the seed's mitre
     * across it began the line with the first notch's offset prolonged
     * back, and the line, ending on the small notch's offset 54 units
     * short of that leg's start, read as closed by itself.  Run on to the
     * leg's start, 5.7 units off its circle, the small notch's offset was
     * refitted about a centre 4 units away and cut the margin by 2. */
    OffCase leg_after_notch;
    leg_after_notch.edges = {
        {{2580, -238}}, {{2278, 0}}, {{2546, 203}}, {{2198, 598}}, {{2147, 760}},
        {{2017, 1058}, true, {1780, 1180}, false}, {{1760, 1446}}, {{1456, 1752}}, {{1155, 1963}}, {{751, 1958}},
        {{500, 2222}}, {{128, 2274}, true, {46, 2471}, true}, {{-42, 2277}, true, {-269, 2733}, true},
        {{-404, 2242}, true, {-484, 2264}, true}, {{-548, 2211}}, {{-777, 2141}, true, {-691, 1627}, false},
        {{-1001, 2046}}, {{-1139, 1973}}, {{-1215, 1531}}, {{-1617, 1604}}, {{-1800, 1396}}, {{-2000, 1090}},
        {{-2433, 1109}}, {{-1947, 595}}, {{-2619, 593}}, {{-2276, 84}}, {{-2273, -153}}, {{-2213, -539}},
        {{-1749, -786}}, {{-1943, -1188}, true, {-2067, -1308}, true}, {{-1984, -1459}}, {{-1384, -1478}},
        {{-1629, -2002}, true, {-1156, -2477}, true}, {{-919, -1850}}, {{-795, -2135}}, {{-297, -2258}},
        {{-36, -2534}}, {{332, -2254}, true, {338, -1337}, false}, {{779, -2141}}, {{1001, -2046}}, {{1145, -1969}},
        {{1364, -1824}}, {{1821, -1918}}, {{1537, -1159}}, {{1794, -1001}}, {{2163, -713}}, {{2252, -343}}};
    leg_after_notch.hole = true;
    leg_after_notch.d = -131;
    leg_after_notch.entry = OFF_POLY;
    v.push_back({"hole grow closing on a start leg after a small notch rounds the tip", leg_after_notch});
    /* An island (listed clockwise) grown by 201 through the enlarge: a
     * bump of radius 140 between a side and a wide arc (the polygon's last
     * edge), both corners closing.  The bump's offset, cut where the side's
     * offset crosses it and where the wide arc's offset does, kept 93
     * units of a circle of 341 and was made its chord: material lost 1.4
     * past the margin. */
    OffCase bump_before_last_arc;
    bump_before_last_arc.edges = {
        {{3679, -308}}, {{3960, -581}}, {{4401, -937}}, {{3540, -1137}}, {{3967, -1558}}, {{4449, -2345}},
        {{3577, -2318}, true, {2864, -2882}, true}, {{3762, -2740}, true, {3665, -2926}, false}, {{3459, -2885}},
        {{3071, -3434}, true, {2504, -3455}, true}, {{2421, -4016}, true, {2028, -4180}, false}, {{1698, -3910}},
        {{1180, -3458}}, {{711, -4203}}, {{167, -4259}}, {{-452, -4238}}, {{-760, -4610}, true, {701, -3627}, true},
        {{-1052, -3796}}, {{-1371, -4036}, true, {-2246, -3840}, false}, {{-1742, -3098}}, {{-2905, -3616}},
        {{-3030, -2997}, true, {-3806, -3231}, false}, {{-3450, -2503}}, {{-4260, -2244}}, {{-4050, -1327}},
        {{-4118, -1101}}, {{-4616, -499}}, {{-4254, 273}}, {{-4215, 633}}, {{-4026, 1401}},
        {{-3892, 1738}, true, {-4825, 2491}, false}, {{-3671, 2166}}, {{-3545, 2367}},
        {{-3126, 2897}, true, {-2370, 2597}, true}, {{-2601, 3377}}, {{-2362, 3548}, true, {-2118, 3535}, true},
        {{-2015, 3756}, true, {-1735, 3659}, true}, {{-1632, 3937}}, {{-835, 3499}, true, {-729, 3696}, false},
        {{-507, 3671}}, {{86, 3522}, true, {159, 3402}, true}, {{283, 3468}, true, {1165, 3271}, true}, {{963, 4152}},
        {{1352, 4042}}, {{1662, 3430}}, {{2185, 3660}, true, {2623, 3677}, false}, {{2750, 3257}},
        {{3185, 2832}, true, {4003, 3091}, false}, {{3548, 2363}}, {{4343, 2218}}, {{4034, 1376}}, {{3936, 788}},
        {{4253, 287}}, {{4262, 0}}};
    bump_before_last_arc.d = 201;
    bump_before_last_arc.entry = OFF_ENLARGE;
    v.push_back({"enlarge past a bump before the last edge's wide arc keeps the bump's offset on its circle",
                 bump_before_last_arc});
    /* An island (listed clockwise) shrunk by 671 through the enlarge: a
     * bump of radius 2,668, a bump of radius 443 (turned inside out) and a
     * notch of radius 1,621.  The notch's offset starts inside the circle
     * about the small bump's first end and leaves it 14 units behind where
     * the big bump's offset ends on it, crossing that offset there: the
     * round about that end from the line's end back to the crossing turned
     * back and became a chord along the big bump's offset, and the ring
     * crossed itself. */
    OffCase bite_round_back;
    bite_round_back.edges = {
        {{18278, -664}, true, {17357, -1901}, true}, {{17989, -3307}}, {{17685, -4665}}, {{18087, -6843}},
        {{18809, -8522}, true, {16935, -8362}, true}, {{15548, -9633}}, {{14701, -10882}}, {{13167, -12695}},
        {{12578, -13279}}, {{11270, -14406}}, {{9432, -15671}}, {{8027, -18131}}, {{6122, -17235}}, {{5466, -17454}},
        {{5338, -20226}}, {{2691, -18091}}, {{1374, -17006}}, {{-719, -18276}}, {{-1551, -18224}}, {{-2292, -18146}},
        {{-3917, -15224}}, {{-6306, -15623}, true, {-10628, -13619}, true},
        {{-8016, -17603}, true, {-9138, -17132}, false}, {{-8211, -16344}}, {{-10315, -15104}},
        {{-11192, -14466}, true, {-9846, -13851}, true}, {{-11105, -13074}}, {{-11312, -10858}}, {{-14381, -12807}},
        {{-13069, -10506}, true, {-13843, -8632}, true}, {{-15769, -9266}}, {{-15513, -7482}}, {{-17287, -5975}},
        {{-15511, -4557}}, {{-17958, -3471}}, {{-17086, -2570}}, {{-19701, -1985}}, {{-18269, -873}}, {{-18285, 440}},
        {{-18160, 2183}}, {{-16223, 2993}}, {{-17503, 5310}}, {{-18372, 7222}}, {{-16385, 8129}}, {{-15642, 9479}},
        {{-14743, 10825}, true, {-16861, 10922}, false}, {{-15917, 12820}}, {{-14742, 13426}}, {{-10952, 11218}},
        {{-11992, 13810}}, {{-10478, 16093}}, {{-9323, 15736}}, {{-7928, 17737}}, {{-6136, 17230}}, {{-4949, 17608}},
        {{-3552, 17942}, true, {-2511, 15485}, true}, {{-2302, 18145}, true, {-1920, 17920}, true},
        {{-1594, 18221}, true, {-82, 17636}, false}, {{668, 16200}}, {{1436, 18234}}, {{2607, 18104}}, {{4520, 15764}},
        {{7057, 19652}}, {{7321, 16761}}, {{9575, 15584}}, {{10829, 14740}},
        {{11559, 14175}, true, {10615, 12487}, true}, {{11934, 11073}}, {{16787, 12420}}, {{15949, 8954}},
        {{17084, 6533}}, {{17550, 5151}, true, {17989, 4641}, false}, {{17851, 3982}}, {{18240, 1349}}, {{16647, 0}}};
    bite_round_back.d = -671;
    bite_round_back.entry = OFF_ENLARGE;
    v.push_back({"enlarge shrinking past a bite meets the notch's offset where it crosses the bump's",
                 bite_round_back});
    /* A hole shrunk by 485 past a sharp tip after an arc of radius 882:
     * the tip's mitre runs out 1,203 units, its second leg (the next
     * side's offset run back) passing 324 units from a vertex further on.
     * The offset of a side far on along the outline passes through the mitre's
     * corner, a tenth of a unit inside it, before the offsets that cut the
     * leg back come: cut there, the loop held the whole body of the
     * outline and was dropped as too near the input. */
    OffCase through_mitre_tip;
    through_mitre_tip.edges = {
        {{7498, -607}}, {{6435, 0}}, {{6701, 604}}, {{8649, 2116}}, {{5885, 2729}}, {{7330, 5818}}, {{5415, 5222}},
        {{5015, 5608}, true, {4085, 4999}, false}, {{4496, 6032}}, {{2499, 6176}}, {{1668, 5350}}, {{1780, 7864}},
        {{1172, 7431}}, {{766, 9045}, true, {731, 8164}, false}, {{127, 7522}}, {{-1230, 7422}},
        {{-1961, 6687}, true, {-2780, 6154}, false}, {{-3665, 6570}}, {{-6108, 6350}}, {{-6039, 4487}},
        {{-5238, 2952}}, {{-8011, 2198}, true, {-6395, 1555}, false}, {{-7519, 227}}, {{-6748, -617}},
        {{-7167, -2286}}, {{-6538, -3721}}, {{-5693, -4917}}, {{-4762, -5824}, true, {-4036, -5981}, false},
        {{-3619, -6595}}, {{-2771, -6349}}, {{-1733, -7321}}, {{-62, -7523}, true, {282, -7346}, false},
        {{638, -7496}}, {{1803, -7304}, true, {2232, -7686}, true}, {{2389, -7133}, true, {3351, -7143}, true},
        {{3958, -6397}, true, {3869, -4981}, false}, {{5219, -5418}}, {{5781, -4814}, true, {5041, -3745}, false},
        {{6279, -4143}}, {{6270, -2258}}, {{6066, -1295}}};
    through_mitre_tip.hole = true;
    through_mitre_tip.d = 485;
    through_mitre_tip.entry = OFF_POLY;
    v.push_back({"hole shrink keeps its body where a side's offset passes through a mitre's corner", through_mitre_tip});
    /* An island grown by 22,705 past a notch of radius 38,511 running into
     * a bump of 956 at a corner turning 1.6 degrees: their offset circles
     * (radii 15,807 and 23,660) part by 0.4 units, the notch's offset
     * ending 10.3 units short of the touching point and the bump's
     * starting 629 before it.  Refused by a 5-unit gate, the corner was
     * bridged from the one's end back along the other's circle: a ring
     * crossing itself. */
    OffCase notch_bump_touch;
    notch_bump_touch.edges = {
        {{425109, -1707}}, {{380566, -64853}}, {{385573, -93041}}, {{489958, -146978}}, {{384445, -181446}},
        {{348122, -243991}}, {{335912, -348570}}, {{225677, -360264}}, {{162296, -392913}}, {{140790, -482438}},
        {{96408, -414036}}, {{11630, -424953}}, {{-33943, -423755}}, {{-60500, -420785}},
        {{-113861, -409580}, true, {-136960, -452810}, false}, {{-170482, -417051}}, {{-198070, -376150}},
        {{-244851, -305314}}, {{-301887, -249514}}, {{-354128, -235188}}, {{-374146, -201829}}, {{-399604, -145042}},
        {{-410085, -112028}}, {{-473400, -29527}}, {{-422331, 48546}},
        {{-343340, 63576}, true, {-348293, 121478}, true}, {{-395953, 154730}},
        {{-386591, 176828}, true, {-311758, 171619}, true}, {{-356183, 232064}}, {{-312963, 287705}},
        {{-256273, 272941}}, {{-308296, 413663}}, {{-209257, 320158}, true, {-232416, 355611}, false},
        {{-196004, 377230}}, {{-122057, 407213}}, {{-37729, 423435}}, {{-7031, 425054}}, {{47928, 422402}},
        {{86301, 416260}}, {{199882, 463631}}, {{191438, 379568}}, {{227501, 314867}}, {{305274, 295851}},
        {{318537, 220129}}, {{364254, 219179}}, {{396620, 153013}}, {{408922, 116205}},
        {{420175, 64601}, true, {443411, 33888}, false}, {{425112, 0}, true, {424681, -853}, true}
    };
    notch_bump_touch.d = 22705;
    notch_bump_touch.entry = OFF_ISLAND;
    v.push_back({"grow past a notch into a small bump meets where their offset circles touch", notch_bump_touch});
    /* An island grown by 223 past a side of 127 between corners closing
     * by 57 and 1.7 degrees: the side's offset, run on past the second
     * corner, crossed the next offset's line 7 units behind its start (the
     * rounding of lines so nearly parallel), and the next offset, moved
     * onto the run-on's far end, was tilted 10 units into the margin. */
    OffCase nearly_straight_corner;
    nearly_straight_corner.edges = {
        {{6056, -110}}, {{6406, -672}, true, {5361, -111}, true}, {{5519, -1287}}, {{5304, -1995}},
        {{5608, -2486}, true, {5152, -2460}, true}, {{4903, -2842}}, {{4534, -3399}}, {{4915, -4106}}, {{4493, -4736}},
        {{3020, -4020}}, {{2726, -4968}}, {{2230, -5210}}, {{1618, -5666}, true, {1349, -5165}, true}, {{784, -5096}},
        {{98, -6359}}, {{-601, -5635}}, {{-1144, -5055}}, {{-1777, -5381}},
        {{-2769, -5734}, true, {-2628, -5254}, true}, {{-2926, -4853}}, {{-3293, -4612}}, {{-3953, -4061}},
        {{-4797, -3730}}, {{-4310, -2640}}, {{-4613, -2060}}, {{-5290, -2033}}, {{-5875, -1793}}, {{-5279, -748}},
        {{-5663, -209}}, {{-5385, 413}}, {{-5540, 1191}, true, {-6681, 1801}, false}, {{-5388, 1757}}, {{-5248, 2138}},
        {{-5014, 2640}}, {{-4906, 3472}}, {{-3997, 3266}}, {{-4132, 3878}, true, {-4239, 4244}, false},
        {{-3873, 4137}, true, {-3436, 4002}, true}, {{-3504, 4454}}, {{-3021, 4794}}, {{-2786, 4935}}, {{-2470, 5567}},
        {{-1283, 4663}}, {{-884, 5598}}, {{-282, 5660}}, {{562, 5639}}, {{1345, 5505}}, {{1864, 4640}}, {{2364, 5150}},
        {{2882, 4403}, true, {2880, 5600}, false}, {{3997, 5169}}, {{3995, 4411}},
        {{4320, 3667}, true, {4524, 3590}, false}, {{4553, 3374}}, {{4975, 2714}},
        {{4737, 2188}, true, {5102, 2141}, false}, {{5350, 1869}}, {{5556, 1117}}, {{6387, 765}}, {{5992, 0}}};
    nearly_straight_corner.d = 223;
    v.push_back({"island grow past a short side into a nearly straight corner meets the next offset at the side's "
                 "corner",
                 nearly_straight_corner});
    /* An island grown by 486 past a tip of 4.5 degrees between a notch of
     * radius 552, whose offset of radius 66 is kept as its chord, and a
     * notch of radius 942: the side before crossed that chord 3 units
     * short of its end and the chord was run on along its line; the tip's
     * join took the run-on as the first leg of a mitre, which, at half the
     * small notch's sweep to its tangent, passed 330 units from the tip,
     * cutting the tip's round (material lost 12.9 deep). */
    OffCase chord_run_on_tip;
    chord_run_on_tip.edges = {
        {{9668, -655}}, {{9553, -1623}}, {{9353, -2533}}, {{10167, -4929}}, {{8377, -4872}}, {{6897, -5142}},
        {{6755, -6948}}, {{5953, -8497}, true, {5260, -7907}, true}, {{4597, -8530}}, {{3243, -9132}},
        {{2227, -8074}, true, {1423, -8633}, true}, {{1856, -9511}}, {{1371, -11065}}, {{-360, -9684}},
        {{-1684, -9543}}, {{-2207, -9436}}, {{-3837, -8898}}, {{-4685, -8482}}, {{-4624, -6810}}, {{-6669, -7030}},
        {{-7734, -5838}, true, {-7853, -5013}, false}, {{-7368, -4336}}, {{-8918, -3791}}, {{-9273, -2812}},
        {{-9614, -1211}}, {{-10926, 215}}, {{-7779, 1038}}, {{-8743, 2573}}, {{-8959, 3693}}, {{-8502, 5626}},
        {{-6997, 5861}, true, {-7387, 6252}, false}, {{-7028, 6671}, true, {-6361, 7336}, false},
        {{-5450, 7095}, true, {-4727, 8288}, false}, {{-4560, 6903}}, {{-3888, 7487}}, {{-3302, 9844}},
        {{-1696, 10474}}, {{-493, 9678}, true, {-234, 9573}, true}, {{19, 9690}}, {{1848, 10519}},
        {{3348, 9094}, true, {3170, 11643}, false}, {{5258, 10171}, true, {4550, 9358}, true},
        {{5449, 8764}, true, {4619, 7358}, true}, {{5529, 6003}}, {{7255, 6424}}, {{8274, 5044}}, {{10020, 3999}},
        {{9475, 2034}}, {{9659, 773}}, {{8376, 0}}};
    chord_run_on_tip.d = 486;
    chord_run_on_tip.entry = OFF_ISLAND;
    v.push_back({"island grow past a tip after a small notch kept as its chord rounds the tip from the chord's end",
                 chord_run_on_tip});
    /* An island grown by 174 past a row of two notches of radius 151 and
     * 142, both turned inside out: the next side's offset starts on the
     * circle about the row's last end one unit behind where it crosses the
     * circle about the end before (rounding).  Read as a start inside that
     * circle that never leaves it, the row was given up and the join ran a
     * chord from the offset before the row to that start, 78 units into the
     * rounds about the notches' ends. */
    OffCase notch_row_start_behind_crossing;
    notch_row_start_behind_crossing.edges = {
        {{3827, -157}}, {{4314, -468}, true, {4111, -1645}, false}, {{3342, -731}}, {{3564, -1402}}, {{3344, -1868}},
        {{3150, -2178}}, {{3143, -2832}}, {{2615, -3034}}, {{2704, -3574}}, {{1964, -3005}}, {{1824, -3368}},
        {{1489, -4176}}, {{841, -3737}}, {{511, -3096}, true, {7, -3290}, true}, {{-9, -3830}}, {{-496, -3798}},
        {{-890, -3725}}, {{-1315, -3597}}, {{-1621, -2837}}, {{-2274, -3082}}, {{-2635, -2779}}, {{-3417, -2748}},
        {{-3153, -2174}}, {{-3338, -1879}}, {{-3185, -1100}, true, {-3195, -452}, true},
        {{-3748, -790}, true, {-3844, -665}, false}, {{-3795, -516}, true, {-4002, -348}, false},
        {{-3827, -147}, true, {-3743, -16}, true}, {{-3828, 114}, true, {-3998, 560}, true},
        {{-4436, 750}, true, {-3845, 1658}, false}, {{-3192, 794}}, {{-3615, 1265}}, {{-3775, 1778}}, {{-3242, 2039}},
        {{-2861, 2546}}, {{-2686, 2730}}, {{-2372, 3007}}, {{-1950, 2840}},
        {{-1936, 3305}, true, {-1891, 3449}, false}, {{-1746, 3409}, true, {-1654, 3517}, false}, {{-1513, 3519}},
        {{-1351, 4053}}, {{-662, 3772}}, {{-427, 4319}}, {{145, 3827}}, {{785, 3749}}, {{1230, 3627}},
        {{1681, 4054}, true, {2122, 4080}, false}, {{2167, 3640}}, {{2706, 3540}}, {{2885, 2809}}, {{3179, 2136}},
        {{3506, 1541}}, {{3717, 925}}, {{4433, 570}}, {{3205, 0}}};
    notch_row_start_behind_crossing.d = 174;
    notch_row_start_behind_crossing.entry = OFF_ISLAND;
    v.push_back({"island grow past two notches turned inside out rounds onto a start behind their crossing by rounding",
                 notch_row_start_behind_crossing});
    /* A hole grown by 120 past a notch of radius 123 (its offset a round
     * of 3) after a side of 126 whose offset the offset of a bump before it
     * cuts back to a rest of 2.8 units.  The rest's rounded ends turned it
     * 17 degrees off the side's line, the mitre along it missed the
     * notch's start line, and the notch's offset was taken into the rest as
     * a chord across the round of the corner before the notch (2.7 units
     * into the margin). */
    OffCase rest_before_notch;
    rest_before_notch.edges = {
        {{2317, -15}}, {{2070, 0}}, {{2019, 456}}, {{2404, 720}, true, {2076, 637}, false}, {{1863, 901}},
        {{1805, 1013}, true, {1864, 1121}, true}, {{1741, 1119}}, {{1503, 1423}, true, {1327, 1379}, false},
        {{1364, 1557}}, {{1110, 1747}}, {{1004, 2138}}, {{761, 1925}}, {{325, 1764}}, {{-20, 2455}}, {{-402, 2030}},
        {{-647, 1966}}, {{-906, 1861}}, {{-1182, 1699}}, {{-1408, 1517}, true, {-1634, 1532}, true}, {{-1604, 1308}},
        {{-1739, 1123}}, {{-1576, 811}}, {{-1956, 678}}, {{-2049, 291}, true, {-2179, -54}, false}, {{-2453, 193}},
        {{-2070, 10}}, {{-2037, -365}, true, {-1352, 50}, false}, {{-1656, -691}}, {{-1823, -980}},
        {{-1593, -1321}, true, {-1702, -1693}, true}, {{-1329, -1587}}, {{-783, -1497}},
        {{-755, -1927}, true, {-513, -1793}, false}, {{-379, -2035}}, {{99, -2472}}, {{207, -2059}}, {{530, -2001}},
        {{777, -2151}}, {{848, -1888}}, {{1058, -1954}, true, {1067, -1802}, false}, {{1181, -1700}}, {{1271, -1244}},
        {{2100, -1269}}, {{1676, -721}}, {{2179, -697}}, {{2053, -266}}};
    rest_before_notch.hole = true;
    rest_before_notch.d = -120;
    rest_before_notch.entry = OFF_POLY;
    v.push_back({"hole grow past a notch after a side cut back to a short rest mitres along the side",
                 rest_before_notch});
    /* An island grown by 132 past a notch of radius 195 between a bump
     * of radius 180 and a side all but in line with the bump's end: the
     * notch's offset (a radius of 63) is too short to seed from, and the
     * line was started from the bump's offset across the notch, by a leg
     * along the bump offset's tangent onto the side's offset line 150
     * units past that offset's start.  The pass, coming back to the bump
     * at its end, met the leg's start and closed the loop there, before
     * the notch: the leg passed 7 units inside the round about the notch's
     * end. */
    OffCase leg_past_faded_notch;
    leg_past_faded_notch.edges = {
        {{2513, -257}}, {{2458, -580}}, {{2337, -959}}, {{2247, -1155}}, {{1976, -1573}, true, {1899, -1808}, false},
        {{1668, -1896}, true, {1826, -2186}, false}, {{1566, -1982}}, {{1294, -2386}}, {{816, -2636}}, {{600, -2943}},
        {{46, -3047}}, {{-298, -2508}, true, {-585, -2599}, true}, {{-546, -2897}}, {{-891, -2363}},
        {{-1187, -2230}, true, {-1096, -3020}, false}, {{-1639, -2439}}, {{-1735, -1835}}, {{-2076, -1439}},
        {{-2169, -1295}}, {{-2270, -1109}}, {{-2747, -1062}}, {{-2465, -551}, true, {-2378, -287}, true},
        {{-2525, -51}}, {{-2523, 127}, true, {-2379, 297}, true}, {{-2476, 497}, true, {-2503, 689}, false},
        {{-2382, 840}}, {{-2313, 1015}}, {{-2198, 1531}}, {{-1982, 1821}}, {{-1746, 1825}},
        {{-1626, 1933}, true, {-1552, 1954}, true}, {{-1514, 2021}}, {{-1208, 2218}}, {{-1032, 2305}},
        {{-657, 2237}, true, {-520, 2191}, true}, {{-419, 2294}, true, {-243, 2334}, true},
        {{-247, 2514}, true, {-164, 2690}, false}, {{-60, 2525}}, {{188, 2519}}, {{687, 2430}}, {{1051, 2297}},
        {{1356, 2131}}, {{1766, 2265}}, {{1832, 1739}}, {{2441, 1709}}, {{1964, 862}}, {{2445, 633}}, {{2519, 184}},
        {{2526, 0}}};
    leg_past_faded_notch.d = 132;
    leg_past_faded_notch.entry = OFF_ISLAND;
    v.push_back({"island grow started by a leg across a faded notch keeps the round about the notch's end",
                 leg_past_faded_notch});
    /* A hole (listed counter-clockwise) grown by 113 through the polygon
     * offset: a side, a short side (167 units) and an arc of radius 121,
     * both corners closing.  The side before crossed the short side's
     * offset 4.5 units short of its end, 11.6 units inside the arc's
     * offset circle, which it had entered 15.3 units before; the run-on
     * left there was cut where it leaves the circle again, a chord cutting
     * the arc's offset 24.6 units deep. */
    OffCase short_side_deep_run_on;
    short_side_deep_run_on.edges = {
        {{1745, -204}}, {{1622, 0}}, {{1617, 136}}, {{1527, 549}}, {{1470, 686}}, {{1356, 891}}, {{1002, 927}},
        {{898, 1351}}, {{773, 1426}}, {{561, 1522}}, {{341, 1185}}, {{212, 1609}}, {{-15, 1237}},
        {{-118, 1369}, true, {-239, 1371}, false}, {{-319, 1463}}, {{-575, 1517}, true, {-557, 1259}, false},
        {{-747, 1083}}, {{-1229, 1317}}, {{-1592, 1312}}, {{-1107, 756}}, {{-1490, 641}},
        {{-1760, 373}, true, {-1831, 168}, true}, {{-1616, 142}}, {{-1600, -268}}, {{-1546, -492}}, {{-1759, -1064}},
        {{-1622, -1241}}, {{-992, -928}, true, {-914, -838}, false}, {{-824, -915}}, {{-890, -1357}},
        {{-543, -1237}, true, {-377, -1372}, false}, {{-351, -1584}}, {{-150, -1615}}, {{134, -1321}}, {{279, -1598}},
        {{482, -1549}}, {{742, -1443}, true, {771, -1269}, false}, {{939, -1323}}, {{1067, -1222}}, {{1337, -919}},
        {{1429, -769}}, {{1531, -538}, true, {999, 39}, false}};
    short_side_deep_run_on.hole = true;
    short_side_deep_run_on.d = -113;
    short_side_deep_run_on.entry = OFF_POLY;
    v.push_back({"hole grow past a short side into an arc drops the run-on starting deep in its offset",
                 short_side_deep_run_on});
    /* An island (listed clockwise) grown by 101 past a notch arc of radius
     * 171 into a corner opening by 9 degrees onto a wider notch arc: the
     * corner's mitre, legs of 8 and 4 units, merged into the notch's
     * offset (radius 71), carrying its end 1.5 units off its circle about
     * the centre it kept; fitted anew through its ends, the arc ran 2
     * units inside its offset circle and cut the margin a unit deep. */
    OffCase mitre_legs_notch;
    mitre_legs_notch.edges = {
        {{2991, -70}, true, {3207, -78}, false}, {{3138, -283}}, {{2964, -401}, true, {2768, -450}, true},
        {{2709, -643}, true, {3457, -456}, false}, {{2845, -925}}, {{2805, -1039}}, {{2765, -1142}}, {{2682, -1324}},
        {{2573, -1526}, true, {2409, -1542}, true}, {{2463, -1698}}, {{2523, -1975}}, {{2178, -2051}},
        {{1989, -2234}, true, {1930, -2368}, false}, {{1787, -2399}}, {{1622, -2870}}, {{1300, -2531}}, {{1250, -2718}},
        {{995, -2821}}, {{661, -2616}}, {{345, -2971}}, {{15, -2600}}, {{-427, -3298}, true, {-479, -3127}, true},
        {{-653, -3167}}, {{-830, -2874}, true, {-998, -2888}, false}, {{-1122, -2773}, true, {-1211, -2843}, false},
        {{-1224, -2730}}, {{-1407, -2640}}, {{-1524, -2574}}, {{-1765, -2416}},
        {{-1930, -2286}, true, {-1927, -2063}, false}, {{-1777, -1899}}, {{-2440, -2285}},
        {{-2274, -1944}, true, {-2262, -1739}, true}, {{-2463, -1698}, true, {-2549, -1550}, false},
        {{-2416, -1441}, true, {-2772, -1651}, false}, {{-2722, -1241}}, {{-2857, -886}}, {{-2638, -575}},
        {{-2671, -481}}, {{-2856, -127}}, {{-2988, 152}}, {{-3184, 490}}, {{-2880, 809}}, {{-2822, 992}},
        {{-2681, 1327}, true, {-2745, 1447}, false}, {{-2610, 1462}}, {{-2454, 1711}}, {{-2235, 1988}}, {{-1975, 2246}},
        {{-1784, 2401}}, {{-1527, 2218}}, {{-1555, 2556}, true, {-1582, 2807}, false}, {{-1389, 2970}},
        {{-986, 3056}, true, {-877, 3824}, false}, {{-645, 3084}, true, {-631, 2877}, true}, {{-440, 2959}},
        {{-294, 2977}, true, {-215, 3018}, false}, {{-131, 2989}}, {{248, 3184}},
        {{478, 2953}, true, {1102, 2535}, true}, {{835, 3237}}, {{912, 2849}}, {{1242, 2846}}, {{1140, 2386}},
        {{1590, 2534}}, {{1891, 2318}}, {{2142, 2088}}, {{2625, 2141}}, {{2438, 1734}}, {{2887, 1527}}, {{2614, 1121}},
        {{2623, 852}}, {{3292, 628}, true, {3920, -212}, false}, {{2981, 255}}, {{3323, 0}}};
    mitre_legs_notch.d = 101;
    mitre_legs_notch.entry = OFF_POLY;
    v.push_back({"island grow past a notch into a corner opening by a few degrees keeps the notch offset's circle",
                 mitre_legs_notch});
    /* A hole shrunk by 345 past a side into an arc of radius 1,230 at a
     * tip of 177 degrees, the line seeded on that side's offset and the
     * arc's: the side's offset, the line's last edge, crossed the line's
     * first record (the arc's offset cut down to 940 units) a unit from
     * the line's start, on that piece's circle fitted anew through its
     * rounded ends; the ring closed there and its arc, fitted through that
     * point, lay 2.2 nearer the input than the distance. */
    OffCase closing_near_start;
    closing_near_start.edges = {
        {{7181, -324}}, {{7557, 0}}, {{7547, 385}}, {{7511, 829}}, {{7370, 1670}, true, {8003, 2455}, true},
        {{7039, 2750}}, {{6904, 3072}}, {{6693, 3510}}, {{6791, 5200}}, {{5349, 5338}}, {{4828, 5814}},
        {{4259, 6242}}, {{3626, 6630}}, {{2897, 6360}}, {{2508, 7129}}, {{1771, 6933}}, {{1368, 7432}},
        {{331, 7550}}, {{-326, 6312}}, {{-1183, 8799}, true, {-2365, 8458}, true}, {{-2130, 7251}},
        {{-2720, 5673}, true, {-1649, 8216}, true}, {{-3824, 6518}}, {{-4657, 5952}}, {{-4528, 4373}},
        {{-5820, 3901}}, {{-7804, 3547}}, {{-7778, 2865}, true, {-7104, 2446}, false}, {{-7364, 1696}},
        {{-6846, 774}}, {{-7547, 380}}, {{-7522, -726}}, {{-7326, -1855}}, {{-7159, -2420}}, {{-7814, -3767}},
        {{-5744, -4056}}, {{-5342, -5346}}, {{-4831, -5811}, true, {-4547, -5851}, false}, {{-4438, -6117}},
        {{-3055, -5991}}, {{-2209, -5789}}, {{-1981, -7293}}, {{-1104, -8613}},
        {{-350, -6924}, true, {-1279, -9132}, true}, {{511, -7540}}, {{1854, -7326}, true, {1942, -6120}, false},
        {{2707, -7056}}, {{3582, -6654}}, {{4567, -6021}}, {{5540, -5139}}, {{6222, -4290}}, {{6544, -3779}},
        {{7006, -2833}}, {{8343, -2563}}, {{7471, -1137}}};
    closing_near_start.hole = true;
    closing_near_start.d = 345;
    closing_near_start.entry = OFF_POLY;
    v.push_back({"hole shrink closing on an arc's offset a unit from the line's start closes on that start",
                 closing_near_start});
    /* An island grown by 104 past a side of 115 between corners turning
     * by 96 and 12 degrees: the side's offset met the offset before it
     * exactly at its own end, so it was run on along its line with no true
     * part left.  The next offset crossed that line behind the run-on's
     * start, yet was moved to start at the run-on's far end and stepped
     * back from there to its own end, 25 units inside the margin. */
    OffCase run_on_none_true;
    run_on_none_true.edges = {
        {{2589, -86}}, {{2357, -241}}, {{2540, -505}}, {{2508, -648}, true, {2836, -1238}, false}, {{2255, -894}},
        {{2257, -1271}}, {{1772, -1386}}, {{1820, -1669}}, {{1773, -1888}}, {{1516, -2100}}, {{1351, -2531}},
        {{890, -2580}}, {{608, -2328}, true, {688, -2545}, false}, {{457, -2550}}, {{280, -2575}},
        {{158, -2585}, true, {-448, -2759}, false}, {{-140, -2209}}, {{-361, -2565}}, {{-751, -2691}},
        {{-919, -2422}}, {{-1370, -2670}}, {{-1630, -2483}}, {{-1707, -1948}}, {{-1884, -1778}}, {{-2054, -1579}},
        {{-2233, -1313}}, {{-2356, -1077}, true, {-2318, -910}, true}, {{-2459, -814}}, {{-2495, -697}},
        {{-2570, -324}}, {{-2588, -113}}, {{-2837, 2}}, {{-2187, 337}}, {{-2525, 578}, true, {-2581, 808}, false},
        {{-2344, 814}}, {{-2328, 1136}}, {{-2454, 1445}, true, {-2163, 1226}, true},
        {{-2057, 1574}, true, {-1915, 1556}, true}, {{-1962, 1691}}, {{-2050, 1985}, true, {-1849, 1787}, true},
        {{-1656, 1992}, true, {-1626, 2147}, false}, {{-1468, 2134}}, {{-1228, 2281}},
        {{-961, 2694}, true, {-384, 3049}, false}, {{-750, 2479}}, {{-447, 2551}},
        {{-249, 2578}, true, {-75, 2683}, false}, {{105, 2588}, true, {-84, 2248}, true}, {{303, 2206}},
        {{470, 2208}}, {{793, 2174}}, {{1160, 2316}, true, {1159, 2051}, true},
        {{1386, 2188}, true, {1497, 1956}, false}, {{1413, 1713}}, {{1963, 1876}}, {{2028, 1612}}, {{2384, 1580}},
        {{2275, 1238}}, {{2698, 975}, true, {3098, 539}, false}, {{2513, 628}}, {{2147, 422}}, {{2214, 328}},
        {{2339, 214}}, {{2590, 0}}};
    run_on_none_true.d = 104;
    run_on_none_true.entry = OFF_POLY;
    v.push_back({"island grow past a short side whose run-on has no true part drops the run-on", run_on_none_true});
    return v;
}

/* An island (listed clockwise) whose side runs from a bump into a notch
 * arc of radius 594 and on into a segment: grown by 539, the notch's
 * offset shrinks to a radius of 55. */
OffCase arc_into_small_notch(OffEntry entry)
{
    OffCase c;
    c.edges = {{{-4469, 5158}, true, {-4444, 6572}, false},
               {{-3122, 6069}, true, {-2543, 5935}, false},
               {{-2195, 5452}},
               {{-1624, 6629}},
               {{-1092, 6737}},
               {{-1092, 0}},
               {{-4469, 0}}};
    c.d = 539;
    c.entry = entry;
    return c;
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
TEST(OffsetNearFeatures, GrowPastNarrowBiteKeepsMargin) { expect_holds(feature_cases()[8]); }
TEST(OffsetNearFeatures, HoleShrinkKeepsTheHole) { expect_holds(feature_cases()[9]); }
TEST(OffsetNearFeatures, GrowAfterNotchArcKeepsTheArc) { expect_holds(feature_cases()[10]); }
TEST(OffsetNearFeatures, SideRunningOnIntoArcMeetsIt) { expect_holds(feature_cases()[11]); }
TEST(OffsetNearFeatures, SideBeforeVanishedBumpKeepsItsLine) { expect_holds(feature_cases()[12]); }
TEST(OffsetNearFeatures, ShrinkPastInvertedKnobStaysInside) { expect_holds(feature_cases()[13]); }
TEST(OffsetNearFeatures, HoleGrowPastBumpKeepsItsOffset) { expect_holds(feature_cases()[14]); }
TEST(OffsetNearFeatures, HoleGrowPastCuspKeepsItsRound) { expect_holds(feature_cases()[15]); }
TEST(OffsetNearFeatures, ShrinkKeepsLongSideOnItsOffset) { expect_holds(feature_cases()[16]); }
TEST(OffsetNearFeatures, ShrinkKeepsClippedMitreAfterVanishedBump) { expect_holds(feature_cases()[17]); }
TEST(OffsetNearFeatures, HoleGrowRoundsTipAboutItsVertex) { expect_holds(feature_cases()[18]); }
TEST(OffsetNearFeatures, HoleGrowRoundsCornerAfterShortSide) { expect_holds(feature_cases()[19]); }
TEST(OffsetNearFeatures, HoleGrowWhereThreeOffsetsMeet) { expect_holds(feature_cases()[20]); }
TEST(OffsetNearFeatures, GrowPastBiteRoundsFirstEndOntoNextSide) { expect_holds(feature_cases()[21]); }
TEST(OffsetNearFeatures, CornerAfterArcOffsetChordKeepsDistance) { expect_holds(feature_cases()[22]); }
TEST(OffsetNearFeatures, ClosingCornerAfterArcOffsetChordKeepsDistance) { expect_holds(feature_cases()[23]); }
TEST(OffsetNearFeatures, GrowOfSmallBumpArcKeepsItsCircle) { expect_holds(feature_cases()[24]); }
TEST(OffsetNearFeatures, GrowRoundsTipAboutTheTip) { expect_holds(feature_cases()[25]); }
TEST(OffsetNearFeatures, GrowRoundsTipOfTwoCloseCorners) { expect_holds(feature_cases()[26]); }
TEST(OffsetNearFeatures, GrowPastTwoBitesKeepsTipBetween) { expect_holds(feature_cases()[27]); }
TEST(OffsetNearFeatures, GrowPastBiteRoundsItsEndBeforeShortSide) { expect_holds(feature_cases()[28]); }
TEST(OffsetNearFeatures, GrowPastTwoFadedNotchArcsKeepsTipRound) { expect_holds(feature_cases()[29]); }
TEST(OffsetNearFeatures, GrowPastCoveredSideKeepsNextLine) { expect_holds(feature_cases()[30]); }
TEST(OffsetNearFeatures, HoleShrinkKeepsArcCentrePastTinyStep) { expect_holds(feature_cases()[31]); }
TEST(OffsetNearFeatures, ShrinkClosingBeforeBumpTopKeepsNotchCircle) { expect_holds(feature_cases()[32]); }
TEST(OffsetNearFeatures, GrowPastNotchBetweenClosingCornersKeepsItsOffset) { expect_holds(feature_cases()[33]); }
TEST(OffsetNearFeatures, MitreCrossedOnBothLegsKeepsFirstLeg) { expect_holds(feature_cases()[34]); }
TEST(OffsetNearFeatures, GrowPastBumpIntoFadedNotchKeepsBumpCircle) { expect_holds(feature_cases()[35]); }
TEST(OffsetNearFeatures, HoleGrowStartingAtBumpTopKeepsArcOffset) { expect_holds(feature_cases()[36]); }
TEST(OffsetNearFeatures, GrowFromBumpPastTwoFadedNotchesRoundsTip) { expect_holds(feature_cases()[37]); }
TEST(OffsetNearFeatures, ShrinkPastTwoBumpsRoundsEveryEnd) { expect_holds(feature_cases()[38]); }
TEST(OffsetNearFeatures, HoleOfGrowKeepsItsArcs) { expect_holds(feature_cases()[39]); }
TEST(OffsetNearFeatures, MitreLegCutNearTipKeepsFirstLeg) { expect_holds(feature_cases()[40]); }
TEST(OffsetNearFeatures, ShortStepKeepsSideBeforeIt) { expect_holds(feature_cases()[41]); }
TEST(OffsetNearFeatures, SideAfterArcJoinsNearerCrossing) { expect_holds(feature_cases()[42]); }
TEST(OffsetNearFeatures, GrowPastBiteAndFadedNotchRoundsBiteEnds) { expect_holds(feature_cases()[43]); }
TEST(OffsetNearFeatures, HoleGrowPastBiteAndFadedArcRoundsBiteEnds) { expect_holds(feature_cases()[44]); }
TEST(OffsetNearFeatures, GrowPastTwoChordNotchesRoundsTip) { expect_holds(feature_cases()[45]); }
TEST(OffsetNearFeatures, GrowPastNotchOffsetToCentreRoundsTip) { expect_holds(feature_cases()[46]); }
TEST(OffsetNearFeatures, GrowClosingAtTipAfterFadedNotchRoundsTip) { expect_holds(feature_cases()[47]); }
TEST(OffsetNearFeatures, GrowPastInsideOutNotchKeepsSideOnItsLine) { expect_holds(feature_cases()[48]); }
TEST(OffsetNearFeatures, LineClosingPastShortNotchKeepsItsOffset) { expect_holds(feature_cases()[49]); }
TEST(OffsetNearFeatures, ShrinkKeepsArcCirclePastShortPiece) { expect_holds(feature_cases()[50]); }
TEST(OffsetNearFeatures, HoleGrowClosingPastFadedArcRoundsTip) { expect_holds(feature_cases()[51]); }
TEST(OffsetNearFeatures, SideAlongFadedNotchTangentRoundsTip) { expect_holds(feature_cases()[52]); }
TEST(OffsetNearFeatures, ShrinkClosingOnArcIntoSpikeCutsTheArc) { expect_holds(feature_cases()[53]); }
TEST(OffsetNearFeatures, ShrinkStartPieceJoinsArcCrossingBehindIt) { expect_holds(feature_cases()[54]); }
TEST(OffsetNearFeatures, HoleGrowRoundsTipOfArcsTurningPastHalfTurn) { expect_holds(feature_cases()[55]); }
TEST(OffsetNearFeatures, HoleGrowSideLeavingFadedNotchRoundsCorner) { expect_holds(feature_cases()[56]); }
TEST(OffsetNearFeatures, GrowPastNotchChordIntoFadedNotchRoundsCorner) { expect_holds(feature_cases()[57]); }
TEST(OffsetNearFeatures, GrowPastFadedNotchIntoBiteRoundsTip) { expect_holds(feature_cases()[58]); }
TEST(OffsetNearFeatures, MitreRestPastLoopCutKeepsSideOnItsLine) { expect_holds(feature_cases()[59]); }
TEST(OffsetNearFeatures, IslandGrowPastFadedNotchBeforeBiteRoundsTip) { expect_holds(feature_cases()[60]); }
TEST(OffsetNearFeatures, ShrinkClosingByTangentBridgeLeavesNoEmptyRing) { expect_holds(feature_cases()[61]); }
TEST(OffsetNearFeatures, HoleGrowPastTwoFadedBumpsRoundsTheirCorners) { expect_holds(feature_cases()[62]); }
TEST(OffsetNearFeatures, GrowFromBumpSmoothlyIntoFadedNotchRoundsCorner) { expect_holds(feature_cases()[63]); }
TEST(OffsetNearFeatures, HoleGrowPastShortSideAfterArcKeepsNextLine) { expect_holds(feature_cases()[64]); }
TEST(OffsetNearFeatures, GrowPastSpentSideBeforeArcKeepsArcOffset) { expect_holds(feature_cases()[65]); }
TEST(OffsetNearFeatures, GrowPastFadedNotchIntoFlatCornerMeetsNextSide) { expect_holds(feature_cases()[66]); }
TEST(OffsetNearFeatures, GrowClosingOnCutMitreLegKeepsSideOnItsLine) { expect_holds(feature_cases()[67]); }
TEST(OffsetNearFeatures, GrowPastBumpIntoSlightlyClosingCornerKeepsBump) { expect_holds(feature_cases()[68]); }
TEST(OffsetNearFeatures, GrowAcrossNarrowNotchMouthKeepsSideOnItsLine) { expect_holds(feature_cases()[69]); }
TEST(OffsetNearFeatures, ClippedMitreOntoSmallArcOffsetKeepsTangent) { expect_holds(feature_cases()[70]); }
TEST(OffsetNearFeatures, GrazingCornerBeforeArcKeepsArcOffset) { expect_holds(feature_cases()[71]); }
TEST(OffsetNearFeatures, GrazingCornerAfterArcKeepsArcOffset) { expect_holds(feature_cases()[72]); }
TEST(OffsetNearFeatures, HoleGrowKeepsNotchCircleBeforeShortSide) { expect_holds(feature_cases()[73]); }
TEST(OffsetNearFeatures, GrowPastTipAndFadedNotchIntoClosingCornerRoundsTip) { expect_holds(feature_cases()[74]); }
TEST(OffsetNearFeatures, HoleGrowStartingPastFadedArcAfterTipRoundsTip) { expect_holds(feature_cases()[75]); }
TEST(OffsetNearFeatures, GrowPastNotchWhoseSlotClosesRoundsTipAfterIt) { expect_holds(feature_cases()[76]); }
TEST(OffsetNearFeatures, GrowPastChordNotchIntoBiteRoundsTip) { expect_holds(feature_cases()[77]); }
TEST(OffsetNearFeatures, HoleShrinkPastSideIntoFadedArcKeepsArcOffset) { expect_holds(feature_cases()[78]); }
TEST(OffsetNearFeatures, GrowPastTwoBitesIntoTipCircleRoundsTip) { expect_holds(feature_cases()[79]); }
TEST(OffsetNearFeatures, LineCutToSegmentAndPointClosesCleanly) { expect_holds(feature_cases()[80]); }
TEST(OffsetNearFeatures, HoleGrowPastBiteRowLeavesLastTipCircleAlongNextOffset)
{
    expect_holds(feature_cases()[81]);
}
TEST(OffsetNearFeatures, HoleGrowAtSlightlyOpeningCornerBeforeArcKeepsMitreLegOnLine)
{
    expect_holds(feature_cases()[82]);
}
TEST(OffsetNearFeatures, HoleGrowStartingRightAfterBiteRoundsBiteEndsOntoStart)
{
    expect_holds(feature_cases()[83]);
}
TEST(OffsetNearFeatures, GrowClosingPastFadedNotchRoundsBothCorners) { expect_holds(feature_cases()[84]); }
TEST(OffsetNearFeatures, HoleGrowPastSideSpentInsideBumpOffsetRoundsFadedNotch)
{
    expect_holds(feature_cases()[85]);
}
TEST(OffsetNearFeatures, GrowPastShortSideEnteringEndRoundRoundsThatEnd) { expect_holds(feature_cases()[86]); }
TEST(OffsetNearFeatures, GrowClosingOnStartPastTipAndFadedNotchRoundsTip) { expect_holds(feature_cases()[87]); }
TEST(OffsetNearFeatures, ShrinkPastBumpSplitAtTopTakesLineEndForFirstRecord)
{
    expect_holds(feature_cases()[90]);
}
TEST(OffsetNearFeatures, HoleShrinkPastBumpSplitAtTopTakesLineEndForFirstRecord)
{
    expect_holds(feature_cases()[91]);
}
TEST(OffsetNearFeatures, GrowKeepsWideBumpCirclePastStepBeforeIt) { expect_holds(feature_cases()[88]); }
TEST(OffsetNearFeatures, HoleGrowClosingPastKeptLastArcOffsetJoinsIt) { expect_holds(feature_cases()[89]); }
TEST(OffsetNearFeatures, EnlargeKeepingHoleKeepsSmallRoundOfSlightlyOpeningCorner)
{
    expect_holds(feature_cases()[92]);
}
TEST(OffsetNearFeatures, EnlargeKeepingHoleKeepsMitreWithShortSecondLeg) { expect_holds(feature_cases()[93]); }
TEST(OffsetNearFeatures, EnlargeKeepingHoleKeepsMitreWithShortFirstLeg) { expect_holds(feature_cases()[94]); }
TEST(OffsetNearFeatures, ShrinkWithArcOffsetPastBiteEndCirclesCrossingCutsItThere)
{
    expect_holds(feature_cases()[95]);
}
TEST(OffsetNearFeatures, HoleGrowPastNotchWhoseSmallOffsetCutsNeighboursCrossingKeepsNotch)
{
    expect_holds(feature_cases()[96]);
}
TEST(OffsetNearFeatures, GrowStartedPastFadedNotchAfterTipRoundsTip) { expect_holds(feature_cases()[97]); }
TEST(OffsetNearFeatures, GrowClosingAtTipBetweenNotchArcsRoundsTip) { expect_holds(feature_cases()[98]); }
TEST(OffsetNearFeatures, GrowPastBiteAndShortSideJoinsWhereSideBeforeCrosses)
{
    expect_holds(feature_cases()[99]);
}
TEST(OffsetNearFeatures, GrowPastBiteWithNextOffsetInsideFirstEndRoundKeepsRound)
{
    expect_holds(feature_cases()[100]);
}
TEST(OffsetNearFeatures, HoleShrinkClosedDownToOneSegmentStoresNoLoop) { expect_holds(feature_cases()[101]); }
TEST(OffsetNearFeatures, GrowIntoFadedNotchStartingTwoUnitsOnRoundsTip) { expect_holds(feature_cases()[102]); }
TEST(OffsetNearFeatures, GrowKeepsShortMitreLegOntoSmallNotchApart) { expect_holds(feature_cases()[103]); }
TEST(OffsetNearFeatures, ShrinkKeepsLensOfSpikeWithClosedNeck) { expect_holds(feature_cases()[104]); }
TEST(OffsetNearFeatures, GrowKeepsRestOfCutRoundOnItsCircle) { expect_holds(feature_cases()[105]); }
TEST(OffsetNearFeatures, HoleGrowPastKnobWithNextOffsetEndingInFirstEndRoundCutsTheV)
{
    expect_holds(feature_cases()[106]);
}
TEST(OffsetNearFeatures, HoleShrinkWhereThreeOffsetsNearlyMeetKeepsSideOnItsLine)
{
    expect_holds(feature_cases()[107]);
}
TEST(OffsetNearFeatures, GrowPastBiteRowAndShortSideRoundsRowEnd) { expect_holds(feature_cases()[108]); }
TEST(OffsetNearFeatures, GrowPastRoundedBiteKeepsTipRound) { expect_holds(feature_cases()[109]); }
TEST(OffsetNearFeatures, HoleShrinkPastSplitTopClosesRetracedStartWhereSideCrossesIt)
{
    expect_holds(feature_cases()[110]);
}
TEST(OffsetNearFeatures, ShrinkOfSidePastBumpWithTooShortOffsetEndsSideWhereItMeetsIt)
{
    expect_holds(feature_cases()[111]);
}
TEST(OffsetNearFeatures, GrowPastBiteKeepsTipRoundBeforeFadedNotch) { expect_holds(feature_cases()[112]); }
TEST(OffsetNearFeatures, GrowKeepsRestOfRoundCutShortOnItsCircle) { expect_holds(feature_cases()[113]); }
TEST(OffsetNearFeatures, GrowClosingPastBiteOntoStartLegRoundsTip) { expect_holds(feature_cases()[114]); }
TEST(OffsetNearFeatures, HoleGrowPastShortSideEnteringRoundBeyondFadedNotchJoinsNotchOffset)
{
    expect_holds(feature_cases()[115]);
}
/* Beside the faded notch both corners are rounds (the one before it all
 * but smooth, the one after it opening by 12 degrees): there the outline
 * keeps the distance from the input on both sides, which the margin check
 * (nearer only) and the lost-material check (a grow's) leave open. */
TEST(OffsetNearFeatures, GrowPastBumpRunningIntoFadedNotchKeepsNotchOffset)
{
    const Named n = feature_cases()[116];
    expect_holds(n);
    mat_cont_struc *poly = off_poly(n.c.edges);
    ASSERT_TRUE(poly);
    mat_cont_struc *out = nullptr;
    ASSERT_EQ(mat__vec_offset_poly(poly, n.c.d, 0, &out), 0);
    ASSERT_TRUE(out);
    /* The notch offset's middle lies about (7038, 1562). */
    double farthest = 0;
    for (const mat_cont_struc *q : polys_of(out))
        for (const Edge &e : edges_of(q))
            for (int s = 0; s <= 32; s++) {
                double x, y;
                edge_point(e, s, 32, &x, &y);
                if (hypot(x - 7038, y - 1562) <= 120)
                    farthest = std::max(farthest, off_dist_to(poly, x, y));
            }
    EXPECT_LE(farthest, n.c.d + 2);
    EXPECT_GE(farthest, n.c.d - 2);
    mat__cont_free(out);
    mat__cont_free(poly);
}
TEST(OffsetNearFeatures, GrowPastBiteIntoNotchOffsetToPointRoundsNextVertex) { expect_holds(feature_cases()[117]); }
TEST(OffsetNearFeatures, GrowClosingPastFadedNotchKeepsRoundOnCircle) { expect_holds(feature_cases()[118]); }
TEST(OffsetNearFeatures, GrowPastShortSideBetweenOpeningCornersRoundsFirstCorner)
{
    expect_holds(feature_cases()[119]);
}
TEST(OffsetNearFeatures, HoleShrinkKeepsThinLensAsRingThatDoesNotCrossItself)
{
    expect_holds(feature_cases()[120]);
}
TEST(OffsetNearFeatures, GrowPastSideRunningOnIntoTangentFadedNotchKeepsTipRound)
{
    expect_holds(feature_cases()[121]);
}
TEST(OffsetNearFeatures, ShrinkOfSideMeetingSmallBumpChordAtItsEndRunsOnToThatEnd)
{
    expect_holds(feature_cases()[122]);
}
TEST(OffsetNearFeatures, ShrinkOfSideMeetingSmallBumpChordBeforeNotchRunsOnToItsEnd)
{
    expect_holds(feature_cases()[123]);
}
TEST(OffsetNearFeatures, GrowStartedAtFadedNotchAfterSharpTipRoundsTip) { expect_holds(feature_cases()[124]); }
TEST(OffsetNearFeatures, GrowPastBumpMissingFadedNotchStartMeetsItThere) { expect_holds(feature_cases()[125]); }
TEST(OffsetNearFeatures, HoleShrinkPastSpentNotchChordKeepsNextArcOffset)
{
    expect_holds(feature_cases()[126]);
}
TEST(OffsetNearFeatures, HoleGrowPastSideRunOnIntoBiteRoundsItsFirstEnd)
{
    expect_holds(feature_cases()[127]);
}
TEST(OffsetNearFeatures, GrowPastShortSideIntoArcStartingInsideRoundKeepsRound)
{
    expect_holds(feature_cases()[128]);
}
TEST(OffsetNearFeatures, GrowPastBiteWithNextOffsetSpentInsideFirstEndRoundKeepsRound)
{
    expect_holds(feature_cases()[129]);
}
TEST(OffsetNearFeatures, GrowPastBumpEnteringFadedNotchEndRoundRoundsThatEnd)
{
    expect_holds(feature_cases()[130]);
}
TEST(OffsetNearFeatures, GrowOfTipLeavingNotchArcAlongItsTangentKeepsTipRound)
{
    expect_holds(feature_cases()[131]);
}
TEST(OffsetNearFeatures, GrowPastBumpTouchingFadedNotchStartMeetsItThere)
{
    expect_holds(feature_cases()[132]);
}
TEST(OffsetNearFeatures, HoleShrinkPastShortRestOfArcOffsetKeepsSideOnItsLine)
{
    expect_holds(feature_cases()[133]);
}
TEST(OffsetNearFeatures, GrowClosingPastShortArcPieceRoundsCornerBeforeIt)
{
    expect_holds(feature_cases()[134]);
}
TEST(OffsetNearFeatures, ShrinkPastBumpOffsetToPointBeforeCuspClipsLegWithinAllowance)
{
    expect_holds(feature_cases()[135]);
}
TEST(OffsetNearFeatures, GrowPastFadedNotchBetweenBumpsRunsAlongItsOffsetChord)
{
    expect_holds(feature_cases()[136]);
}
TEST(OffsetNearFeatures, GrowKeepsLongArcOffsetCutAtBothEndsOnItsCircle) { expect_holds(feature_cases()[137]); }
TEST(OffsetNearFeatures, ShrinkKeepsWideNotchOffsetCutAtBothEndsOnItsCircle)
{
    expect_holds(feature_cases()[138]);
}
TEST(OffsetNearFeatures, ShrinkClosingShortOfArcPieceEndKeepsSideOnItsLine)
{
    expect_holds(feature_cases()[139]);
}
TEST(OffsetNearFeatures, ShrinkPastSpikeWhoseBumpOffsetFadesRoundsNotchTip)
{
    expect_holds(feature_cases()[140]);
}
TEST(OffsetNearFeatures, GrowKeepsRoundOfSharpTipBeforeFadedNotch) { expect_holds(feature_cases()[141]); }
TEST(OffsetNearFeatures, GrowPastShortSideRunOnKeepsBumpOffsetItStartsOn)
{
    expect_holds(feature_cases()[142]);
}
TEST(OffsetNearFeatures, ShrinkJoinsNotchOffsetsWhereSpentSideCrossedThem)
{
    expect_holds(feature_cases()[143]);
}
TEST(OffsetNearFeatures, GrowKeepsRoundOfTipOverSideOffsetSpentInsideIt)
{
    expect_holds(feature_cases()[144]);
}
TEST(OffsetNearFeatures, GrowRoundsBiteEndUpToCrossingNextOffsetStartsOn)
{
    expect_holds(feature_cases()[145]);
}
TEST(OffsetNearFeatures, GrowDropsShortSideRunOnInsideNextBumpOffset)
{
    expect_holds(feature_cases()[146]);
}
TEST(OffsetNearFeatures, GrowMeetsWideBumpOffsetWhereSideOffsetGrazesItBeforeItsStart)
{
    expect_holds(feature_cases()[147]);
}
TEST(OffsetNearFeatures, HoleShrinkRoundsBiteRowEndingLineOntoItsStart)
{
    expect_holds(feature_cases()[148]);
}
TEST(OffsetNearFeatures, HoleGrowKeepsShortSideWhereArcRefitLeavesCircle)
{
    expect_holds(feature_cases()[149]);
}
TEST(OffsetNearFeatures, GrowClosingPastFadedNotchRunsAlongItsOffsetToStartLeg)
{
    expect_holds(feature_cases()[150]);
}
TEST(OffsetNearFeatures, GrowDropsSpentSideOffsetJustInsideNextBumpOffset)
{
    expect_holds(feature_cases()[151]);
}
TEST(OffsetNearFeatures, ShrinkJoinsNotchAndBumpOffsetsWhereTheirCirclesTouch)
{
    expect_holds(feature_cases()[152]);
}
TEST(OffsetNearFeatures, ShrinkStartsOnSplitTopBumpWithShortHalves)
{
    expect_holds(feature_cases()[153]);
}
TEST(OffsetNearFeatures, ShrinkStartedAcrossFadedBumpsStartsAgainOnOutline)
{
    expect_holds(feature_cases()[154]);
}
TEST(OffsetNearFeatures, ShrinkPastFadedSpikeTipJoinsSideOffsetsWhereTheyCross)
{
    expect_holds(feature_cases()[155]);
}
TEST(OffsetNearFeatures, GrowPastFadedNotchRunsAlongItsChordToTheNextOffset)
{
    expect_holds(feature_cases()[156]);
}
TEST(OffsetNearFeatures, ShrinkCutsNotchOffsetWhereItCrossesShortBumpOffset)
{
    expect_holds(feature_cases()[157]);
}
TEST(OffsetNearFeatures, GrowDropsShortSideRunOnEnteringBumpOffsetSteeply)
{
    expect_holds(feature_cases()[158]);
}
TEST(OffsetNearFeatures, GrowCutsKeptNotchChordRunOnBackBeforeBite)
{
    expect_holds(feature_cases()[159]);
}
TEST(OffsetNearFeatures, GrowDropsRunOnOffsetSpentByNextSide)
{
    expect_holds(feature_cases()[160]);
}
TEST(OffsetNearFeatures, GrowPastNotchOffsetsPassingEachOtherRoundsTheTip)
{
    expect_holds(feature_cases()[161]);
}
TEST(OffsetNearFeatures, GrowWithOffsetThroughMitreCornerLeavesNoNeedle)
{
    expect_holds(feature_cases()[162]);
}
TEST(OffsetNearFeatures, ShrinkClosingPastMitreJointDropsRoundedCrossingStub)
{
    expect_holds(feature_cases()[163]);
}
TEST(OffsetNearFeatures, HoleShrinkPastTangentArcKeepsSideOffsetWhole)
{
    expect_holds(feature_cases()[164]);
}
TEST(OffsetNearFeatures, HoleGrowRoundsTipBetweenTwoFadedNotchesEndingTheLine)
{
    expect_holds(feature_cases()[165]);
}
TEST(OffsetNearFeatures, GrowKeepsNotchOffsetCircleBeforeShortMitre)
{
    expect_holds(feature_cases()[166]);
}
TEST(OffsetNearFeatures, ShrinkClosesOntoFadedBumpOffsetRoundedApart)
{
    expect_holds(feature_cases()[167]);
}
TEST(OffsetNearFeatures, ShrinkKeepsShortRestApartAtSteepTip)
{
    expect_holds(feature_cases()[168]);
}
TEST(OffsetNearFeatures, GrowPastPointNotchRunsOnToTheTipRound)
{
    expect_holds(feature_cases()[169]);
}
TEST(OffsetNearFeatures, GrowStartingOnSplitBumpKeepsItsTop)
{
    expect_holds(feature_cases()[170]);
}
TEST(OffsetNearFeatures, HoleGrowThirdOffsetThroughTheCornerStaysOnItsLine)
{
    expect_holds(feature_cases()[171]);
}
TEST(OffsetNearFeatures, GrowClosingPastBiteAndFadedNotchKeepsTipRound)
{
    expect_holds(feature_cases()[172]);
}
TEST(OffsetNearFeatures, GrowClosingOnTipRoundPastHalfTurnStoresItsLoop)
{
    expect_holds(feature_cases()[173]);
}
TEST(OffsetNearFeatures, GrowCutsMitreLegWhereNextBumpFirstCrossesIt)
{
    expect_holds(feature_cases()[174]);
}
TEST(OffsetNearFeatures, GrowMeetsSideSpentPastItsEnd)
{
    expect_holds(feature_cases()[175]);
}
TEST(OffsetNearFeatures, GrowStartingOnTopSpentByNextSide)
{
    expect_holds(feature_cases()[176]);
}
TEST(OffsetNearFeatures, ShrinkDropsSpentStartPieceOfSplitBumpOffset)
{
    expect_holds(feature_cases()[177]);
}
TEST(OffsetNearFeatures, ShrinkKeepsSplitBumpOwnStartPieceWhenClosingOnItsHalf)
{
    expect_holds(feature_cases()[178]);
}

/* The shrink of a polygon through mat__vec_offset_island held to GEOS's
 * erosion of the same polygon, at its place and moved by (2^28, -2^28):
 * one island, the areas' symmetric difference within a unit's rounding
 * along the outline, and no vertex of either farther than 2 units from
 * the other.  For shapes whose mitre length exceeds the polygon, where
 * the margin check excuses the whole outline as corner zones. */
void expect_erosion_as_geos(const std::vector<point> &pts, double d)
{
    for (int moved = 0; moved < 2; moved++) {
        std::vector<point> q = pts;
        if (moved)
            for (point &p : q) {
                p.x += 1 << 28;
                p.y -= 1 << 28;
            }
        mat_cont_struc *poly = off_poly_pts(q);
        ASSERT_TRUE(poly);
        mat_cont_struc *out = nullptr;
        EXPECT_EQ(mat__vec_offset_island(poly, d, &out), 0);
        ASSERT_TRUE(out);
        OffGeos geos;
        GEOSGeometry *in = geos.area(poly, 0.1);
        GEOSGeometry *want = GEOSBuffer_r(geos.h, in, d, 16);
        GEOSGeometry *got = geos.area(out, 0.1);
        GEOSGeometry *diff = GEOSSymDifference_r(geos.h, got, want);
        double a = 0, len = 0, hd = 0;
        GEOSArea_r(geos.h, diff, &a);
        GEOSLength_r(geos.h, want, &len);
        GEOSHausdorffDistance_r(geos.h, got, want, &hd);
        EXPECT_EQ(polys_of(out).size(), 1u) << (moved ? "moved" : "at its place");
        EXPECT_LE(a, len) << (moved ? "moved" : "at its place");
        EXPECT_LE(hd, 2) << (moved ? "moved" : "at its place");
        for (GEOSGeometry *g : {in, want, got, diff})
            GEOSGeom_destroy_r(geos.h, g);
        mat__cont_free(out);
        mat__cont_free(poly);
    }
}

/* A convex heptagon of a layer's copper shrunk by 40,000: the offsets of
 * its left side, of both cut corners at the top right and of the short
 * one at the bottom right are spent, and what is left is a quadrilateral
 * whose top edge, 3,621 units of the top side's offset, meets the right
 * side's offset at a right angle.  The line starts on the offset of the
 * cut corner after the top, which the right side's offset spends; the top
 * edge was lost, the diagonal's offset running on to the right side's,
 * and the margin was cut by 3,622. */
TEST(OffsetNearFeatures, ShrinkOfConvexPolygonKeepsShortRestOfTopSide)
{
    expect_erosion_as_geos({{44158400, 30121300},
                            {44158400, 30168490},
                            {44269810, 30279900},
                            {44306892, 30279900},
                            {44330000, 30256792},
                            {44330000, 30123194},
                            {44328106, 30121300}},
                           -40000);
}
TEST(OffsetNearFeatures, HoleGrowPastSlotGrownShutRoundsTheTipAfterIt)
{
    expect_holds(feature_cases()[179]);
}
TEST(OffsetNearFeatures, ShrinkClosingPastShortTipTopKeepsLastSideOnItsLine)
{
    expect_holds(feature_cases()[180]);
}
TEST(OffsetNearFeatures, ShrinkPastSmallBumpKeepsSideOnItsLine)
{
    expect_holds(feature_cases()[181]);
}
TEST(OffsetNearFeatures, ShrinkSeededBeforeSpentChannelEndKeepsNextSide)
{
    expect_holds(feature_cases()[182]);
}
TEST(OffsetNearFeatures, GrowKeepsCutRoundOnItsCircle)
{
    expect_holds(feature_cases()[183]);
}
TEST(OffsetNearFeatures, GrowCutsLongMitreLegWhereNextBumpFirstCrossesIt)
{
    expect_holds(feature_cases()[184]);
}
TEST(OffsetNearFeatures, HoleShrinkClosesSeedSideOntoNotchOffsetStartedPastTheirCrossing)
{
    expect_holds(feature_cases()[185]);
}
TEST(OffsetNearFeatures, ShrinkClosingPastPieceRunBackKeepsRingSimple)
{
    expect_holds(feature_cases()[186]);
}

TEST(OffsetNearFeatures, GrowPastShortSideIntoNarrowNotchRoundsBothCorners)
{
    expect_holds(feature_cases()[187]);
}
TEST(OffsetNearFeatures, ShrinkClosingPastSpentTipKeepsOutline)
{
    expect_holds(feature_cases()[188]);
}
TEST(OffsetNearFeatures, HoleGrowMeetsBumpOffsetTouchingPastWideArcsEnd)
{
    expect_holds(feature_cases()[189]);
}
TEST(OffsetNearFeatures, GrowPastNotchAndShortSideKeepsRoundOfSideStart)
{
    expect_holds(feature_cases()[190]);
}
TEST(OffsetNearFeatures, GrowPastFadedNotchIntoNeedleTipRoundsTheTip)
{
    expect_holds(feature_cases()[191]);
}
TEST(OffsetNearFeatures, GrowPastFadedNotchIntoTangentNotchRoundsTip)
{
    expect_holds(feature_cases()[192]);
}
TEST(OffsetNearFeatures, ShrinkClosingPastShortPieceOfSpentTopKeepsOutline)
{
    expect_holds(feature_cases()[193]);
}
TEST(OffsetNearFeatures, ShrinkClosingOnSpentNotchOffsetLeavesNoSliver)
{
    expect_holds(feature_cases()[194]);
}
TEST(OffsetNearFeatures, GrowPastShortSideKeepsRoundOfOpeningCorner)
{
    expect_holds(feature_cases()[195]);
}
TEST(OffsetNearFeatures, GrowPastSlotBetweenLipsKeepsLipRound)
{
    expect_holds(feature_cases()[196]);
}
TEST(OffsetNearFeatures, ShrinkPastSlitEndRoundsFromRunOnSidesTrueEnd)
{
    expect_holds(feature_cases()[197]);
}
TEST(OffsetNearFeatures, GrowPastShortSideSpentAtItsStartKeepsRoundBefore)
{
    expect_holds(feature_cases()[198]);
}
TEST(OffsetNearFeatures, ShrinkDropsLensHangingOnOutlineByTouch)
{
    expect_holds(feature_cases()[199]);
}
TEST(OffsetNearFeatures, ShrinkKeepsMitreClippedWhereLinesCrossPastClip)
{
    expect_holds(feature_cases()[200]);
}
TEST(OffsetNearFeatures, GrowPastNeedleTipBetweenNotchesKeepsSmallRound)
{
    expect_holds(feature_cases()[201]);
}
TEST(OffsetNearFeatures, ShrinkMovesClippedMitreToCrossingWithinRounding)
{
    expect_holds(feature_cases()[202]);
}
TEST(OffsetNearFeatures, ClippedMitreMovesToCrossingOnOneProlongation)
{
    expect_holds(feature_cases()[203]);
    expect_holds(feature_cases()[204]);
}
TEST(OffsetNearFeatures, GrowPastTipAndFadedNotchMeetsNextNotchNearChordEnd)
{
    expect_holds(feature_cases()[205]);
}
TEST(OffsetNearFeatures, ShrinkPastSBendMeetsWhereOffsetCirclesTouch)
{
    expect_holds(feature_cases()[206]);
}
TEST(OffsetNearFeatures, GrowPastNotchOffsetSpentBySideKeepsSidesLine)
{
    expect_holds(feature_cases()[207]);
}
TEST(OffsetNearFeatures, GrowPastTipAndFadedNotchCutsSidesRunOnBackToTipRound)
{
    expect_holds(feature_cases()[208]);
}
TEST(OffsetNearFeatures, EnlargeGivenUpKeepsShortArcsAndSlantedSidesInRoundOffset)
{
    expect_holds(feature_cases()[209]);
}
TEST(OffsetNearFeatures, ShrinkPastBumpMeetsNextOffsetInsideEndCircle)
{
    expect_holds(feature_cases()[210]);
}
TEST(OffsetNearFeatures, GrowPastTipBetweenNotchesKeepsRoundLegsApart)
{
    expect_holds(feature_cases()[211]);
}
TEST(OffsetNearFeatures, ShrinkKeepsMarginWhereNotchAndBumpOffsetsCross)
{
    expect_holds(feature_cases()[212]);
}
TEST(OffsetNearFeatures, GrowPastBumpAndShortSideKeepsBulgePastMitreLeg)
{
    expect_holds(feature_cases()[213]);
}
TEST(OffsetNearFeatures, EnlargePastBumpIntoTurnBackKeepsBumpOffsetFromTipLeg)
{
    expect_holds(feature_cases()[214]);
}
TEST(OffsetNearFeatures, ShrinkPastNotchTangentIntoSideStoresNoSliver)
{
    expect_holds(feature_cases()[215]);
}
TEST(OffsetNearFeatures, HoleGrownPastSharpTipIntoVanishedNotchRoundsTip)
{
    expect_holds(feature_cases()[216]);
}
TEST(OffsetNearFeatures, HoleGrownPastShortSideBetweenBumpsRoundsUpToNextOffset)
{
    expect_holds(feature_cases()[217]);
}
TEST(OffsetNearFeatures, EnlargeShrinkPastTipKeepsLinesFirstPiece)
{
    expect_holds(feature_cases()[218]);
}
TEST(OffsetNearFeatures, EnlargePastBumpAndShortSideMeetsBumpOffsetNotStepLine)
{
    expect_holds(feature_cases()[219]);
}
TEST(OffsetNearFeatures, HoleGrowPastArcAndShortSideCutsArcOffsetAtNextSide)
{
    expect_holds(feature_cases()[220]);
}
TEST(OffsetNearFeatures, HoleGrowClosingPastInsideOutArcIntoTipKeepsTipRound)
{
    expect_holds(feature_cases()[221]);
}
TEST(OffsetNearFeatures, HoleGrowClosingOnStartLegAfterSmallNotchRoundsTip)
{
    expect_holds(feature_cases()[222]);
}
TEST(OffsetNearFeatures, EnlargePastBumpBeforeLastArcKeepsBumpOffsetOnCircle)
{
    expect_holds(feature_cases()[223]);
}
TEST(OffsetNearFeatures, EnlargeShrinkPastBiteMeetsNotchOffsetWhereItCrossesBumpOffset)
{
    expect_holds(feature_cases()[224]);
}
TEST(OffsetNearFeatures, HoleShrinkKeepsBodyWhereSideOffsetPassesThroughMitreCorner)
{
    expect_holds(feature_cases()[225]);
}
TEST(OffsetNearFeatures, GrowPastNotchIntoSmallBumpMeetsWhereOffsetsTouch)
{
    expect_holds(feature_cases()[226]);
}
TEST(OffsetNearFeatures, IslandGrowPastShortSideIntoNearlyStraightCornerKeepsNextOffsetLine)
{
    expect_holds(feature_cases()[227]);
}
TEST(OffsetNearFeatures, IslandGrowPastTipAfterChordOfSmallNotchRoundsFromChordEnd)
{
    expect_holds(feature_cases()[228]);
}
TEST(OffsetNearFeatures, IslandGrowPastTwoInsideOutNotchesRoundsOntoStartBehindCrossing)
{
    expect_holds(feature_cases()[229]);
}
TEST(OffsetNearFeatures, HoleGrowPastNotchAfterShortRestMitresAlongSide)
{
    expect_holds(feature_cases()[230]);
}
TEST(OffsetNearFeatures, IslandGrowStartedByLegAcrossFadedNotchKeepsRoundAboutNotchEnd)
{
    expect_holds(feature_cases()[231]);
}
TEST(OffsetNearFeatures, HoleGrowPastShortSideIntoArcDropsRunOnStartingDeepInItsOffset)
{
    expect_holds(feature_cases()[232]);
}
TEST(OffsetNearFeatures, IslandGrowPastNotchIntoOpeningCornerKeepsNotchOffsetCircle)
{
    expect_holds(feature_cases()[233]);
}
TEST(OffsetNearFeatures, HoleShrinkClosingNearLineStartOnArcOffsetClosesOnStart)
{
    expect_holds(feature_cases()[234]);
}
TEST(OffsetNearFeatures, IslandGrowPastShortSideDropsRunOnWithNoTruePart)
{
    expect_holds(feature_cases()[235]);
}

/* The first-written forms, kept as the reference mode, still give the
 * faults: corners of the short steps off their offset lines, a grow that
 * finds nothing ending in 23001, the bevel at a tip sharper than the mitre's
 * reach, a line touching itself at a vertex left uncut, a line crossing an
 * earlier piece of itself at a grazing angle left uncut, the far crossing of
 * a vanished half-turn arc's end lines cutting a notch, a bridge past a bite
 * passing nearer than the distance, a line started off the outline whose
 * nothing is taken for the whole result, an arc refitted to close the line
 * over the mitre leg the start left out, a side's end beside the next arc
 * bridged back to the arc's start (the line folding over itself), a side
 * bent into the margin to the end of a bump arc's vanished offset, a
 * shrink's outline run across a notch outside the input, a side prolonged at
 * a corner that opens cutting a bump arc's offset near its far end, a cusp
 * between two arcs taken for a corner that closes, a shrink's long side bent
 * away from the input to the end of a vanished bump arc's offset, the clip
 * of a mitre from a vanished arc's end line ending beyond the next join's
 * reach, the round of a tip fitted as a circle tangent to the offsets on its
 * two sides centred off the tip, a side too short to keep before an opening
 * corner bridged past that corner's round, a corner found nowhere on a side
 * whose line the next crosses just behind its start, a grow past a bite
 * joining its sides across the round of the bite's first end, a corner after
 * an arc offset's chord joined along the chord's line (also where the line
 * closes), an arc's offset whose ends' radii differ tenfold more than the
 * arc's, a tip's bridge centred off the tip, a mitre past a side too short
 * to keep, a join across two bites in a row, a bite's end lines run on past
 * a short side onto the next offset inside the round of the bite's end, the
 * chord of a faded arc's offset prolonged into the round of a tip, a next
 * offset started at the far end of a side's piece lying within its band, an
 * arc refitted to a tiny step after it, a notch offset refitted to close the
 * line over a short piece of the next offset, the mitre of two closing
 * corners' sides passing inside a faded notch arc's offset, a mitre's first
 * leg swung onto the crossing of its second, an arc refitted to the end of a
 * faded edge's offset off its circle, the short half of a bump arc split at
 * its top taken for its chord, a join across two faded edges in a row past
 * the tip between them, a shrink joined across two bumps in a row, a hole's
 * arc replaced by its chord in the clean-up, a mitre's first leg swung onto
 * the cut of its second near the tip, a side swung by the deletion of a
 * short step, a side joined to the arc before it at the far crossing of
 * its prolonged line, a bridge past a bite and the faded arc after it, a
 * tip bevelled before a notch arc offset to its centre, a line closed at a
 * tip along the chord of a faded notch arc's offset, a side swung onto the
 * crossing of an inside-out arc's end lines a few units past its corner, a
 * line closed past a notch too short to keep by a bridge across that notch's
 * offset, an arc refitted to a short piece of the next offset crossing its
 * circle, a line closed past a faded arc onto a start mitred past it, across
 * the round of the tip before the arc, a side meeting a faded notch arc's
 * offset nowhere joined across the notch past the tip after it, a line closed
 * on an arc by a bridge from its end past the spike it runs into, a line's
 * start piece rounded onto an arc whose offset crosses just behind it, a
 * tip of two arcs turning past a half turn bridged the short way round, a
 * side leaving a faded notch's offset along its tangent bridged across the
 * round before the notch, a corner read from the chord of the offset
 * before a faded notch, a
 * line rounded into a bite from a side's offset inside the round of the
 * tip before the bite, a side swung by the rest of a mitre past the loop
 * it cut off, a
 * side joined past a faded notch arc to the crossing of the end lines of
 * the bite after it, a loop of two pieces a unit long back and forth
 * kept as a ring, a corner before a faded arc read from a mitre leg
 * standing for the offset of the arc before, a faded arc's offset starting
 * a unit off the line's end taken for no crossing, a spent piece of a side
 * after an arc's offset joined at its far end, a run-on of a side joined
 * to the next arc at the far crossing of its circle, a corner after a
 * faded arc that all but runs straight on clipped back across the line, a
 * loop closed by moving a side's end onto a crossing a few units along the
 * next piece, a side joined to the bump before it at its line's far
 * crossing with the bump's offset circle, a side turned by the merge of a
 * short piece of the next offset left by a cut,
 * a clipped mitre's second leg along the direction of a small arc offset's
 * rounded ends,
 * a side joined to the arc after it at the far crossing of its prolonged
 * line with the arc's offset circle,
 * an arc refitted to the end of a short side deleted after it,
 * a side bridged past a tip and a faded notch to an offset crossing that
 * notch's just before its start, a line started past a faded arc joined
 * across the tip before it,
 * a side tangent to a faded notch arc's offset bridged across the round of
 * the tip after it, a faded notch's chord passed over before a bite, a side
 * ending where a faded arc's offset starts run on past it,
 * a row of bites rounded onto a next offset starting inside the circle
 * about the end before the last,
 * a line cut down to a segment and a point closed by a join on the point,
 * the round from a row of bites onto a next offset starting inside the
 * circle about the row's last tip, a mitre's second leg shorter than a
 * record merged into its first, a line started right after a bite closed from
 * the crossing of the bite's end lines, a line closed past a faded notch's
 * chord straight across the round after it, a corner before a faded notch read
 * from the bump offset that a spent side's offset ended on, an offset entering
 * the round past a short side by a few units mitred across that round, a line
 * started by a mitre across a tip and a faded notch read as closed by itself,
 * a wide bump refitted to the start of a step cut before it, the rest of a
 * line cut at its first record, past a bump split at its top, closed as a loop
 * of its own beside that record, a mitre of a slightly opening corner with a
 * short leg simplified away in the clean-up of an outline holding a hole, a
 * side joined past a notch whose small offset cuts the crossing of its
 * neighbours' offsets, a line seeded across a faded notch and the tip after it
 * whose result passed the check of its distance, a line closed at a tip by a
 * circle fitted to its ends instead of the tip's round, a faded notch's
 * offset starting two units past the line's end taken for no crossing, a
 * short mitre leg onto a small notch's offset merged into the side before,
 * the lens a shrink leaves of a spike whose neck it closes dropped as a thin
 * loop, the piece of an arc's offset between two close crossings merged into
 * the side before it, a row of bites before a side too short to keep joined
 * straight past the row's last end, a tip's round after a bite rounded onto
 * the next side (twice) joined straight as if several edges were passed over,
 * a bite closing onto a start leg it meets only at the leg's end, a line
 * entering the round after a faded side past where a faded notch's offset
 * leaves it bridged across that offset, a bump running on into a faded
 * notch mitred across the notch's offset, a step past a short side between two
 * opening corners cutting the first corner's round, a side's offset run on
 * past its end into a tangent faded notch's corner bevelled across the tip,
 * a bump's offset passing just outside a faded notch offset's start cut where
 * it enters the round about the notch's end, an arc's offset starting inside
 * the round about a short side's start joined to the side before by a step
 * across that round, the short rest of an arc's offset past a side's crossing
 * merged into that side, a step past a last short edge crossing the line's
 * start inside a corner's round, a bump's offset entering the round about a
 * faded notch's end where the notch's offset ends read as uncovered by the
 * integer distance to the bump, a line begun with a mitre's clip across a
 * notch too small to seed closed straight across the tip's round, a bump's
 * offset touching a faded notch offset's start bridged past it, a clipped
 * mitre's leg run from past a vanished arc offset's end, the crossing of two
 * bumps' offsets inside a faded notch offset given as its chord, and long arc
 * offsets cut at both ends walking off their circle (twice), a side's end
 * carried onto the line's start by a few units of an arc piece's offset kept
 * apart yet merged, a shrink past a spike whose bump offset faded bridged
 * across the round of the tip after it, a side's offset spent inside the
 * round of a sharp tip before a faded notch joined straight across that
 * round, a short side's run-on starting on a bump's offset cut at that
 * offset's far crossing, two notch offsets crossing where a spent side's
 * offset crossed them bridged back along the second one's circle, a
 * side's offset wholly inside the round of a tip before a faded notch
 * joined straight across that round, a short side's run-on starting
 * inside a bump's offset cut at that offset's far crossing, a side
 * grazing a wide bump's offset just before its start joined at the far
 * crossing, a row of bites ending the line closed straight across their
 * ends' rounds, an arc refitted over a short side off its circle, a
 * closing past a faded notch bridged inside its offset's circle, a spent
 * side's rest measured from the input arc's centre kept and run on to
 * the far crossing, a notch and a bump offset whose circles all but touch
 * bridged back past that point, a line started across the short half of
 * a bump split at its top crossed by that half's offset at its end, a
 * faded notch's chord whose end the next offset passes through mitred
 * past, a kept notch chord running on into a bite stepped across the
 * tip's round, a side's offset run on past the next side's and so not
 * taken as spent, two notch offsets passing each other stepped across the
 * tip after them, a needle where a third offset runs through a mitre's
 * corner, a side's offset cut in two by a mitre with the tangent of an
 * arc running on into it, two faded notches ending the line bridged
 * across the round of the tip between them, a short mitre's legs merged
 * into a notch offset refitted off its circle, a closing onto a faded
 * bump offset rounded 2.2 units apart given up, a short rest of a side's
 * offset merged and swinging the record before off its line, a line left
 * off a tip's round past a notch whose offset is a point and mitred
 * across the notches, a seed on a side cutting a split bump's top at its
 * offset circle's far crossing, a side's offset started at the far end of
 * the offset before it, whose start lies on its line, a closing past a
 * bite and a faded notch bridged across the round of the tip after them,
 * a line started on a bump's top whose half after the top the next side's
 * offset spends, an arc's offset cut by a mitre's joint after crossing the
 * mitre's first leg farther back, the spent piece a split bump's offset
 * starts the line with kept, the next side's offset swung onto its end, a
 * tip's mitre past a slot grown shut reaching across an earlier arc's
 * offset and cutting its rest off, a closing within the tolerance that
 * runs the last side's offset on to a start off its line, a chord's short
 * rest merged into the side crossing it, a corner's round cut by a
 * mitre's leg kept as its chord, a bump's offset cut on a mitre's second
 * leg after crossing in and out of the long first leg, a closing side's
 * offset bridged outside the input back to a notch's offset started past
 * their crossing, a short side's and a narrow notch's rounds cut by a join
 * across both, a closing past a spent tip side whose loop is read from the
 * tip as turned the wrong way, a notch's chord ending on the round about a
 * short side's start dropped as spent and the next side's line run back
 * across that round, a needle tip after a faded notch joined across the
 * tip's round, a faded notch's offset crossing the next notch's just at
 * its start bridged across the round of the tip before, a closing merging
 * a short piece of a spent top into the side before and reading its loop
 * as turned the wrong way, a closing on the two tails of a crossing
 * bridged into a sliver across the outline, a short side's offset
 * starting on the round of the corner before it read as uncovered and that
 * round cut, a notch's offset wholly inside a lip's round bridged to across
 * that round, a slit's end rounded from a side's run-on outside the input,
 * a mitre's clipped ends moved out to where their lines cross past them,
 * an S-bend's offsets all but touching bridged back across the last one,
 * a notch offset's rest spent by the next side run on to meet that side's
 * line on its circle's far side,
 * a side's run-on past a tip before a faded notch bridged across the
 * tip's round,
 * a round's short legs merged one after the other into a notch's offset,
 * its end bent into the round,
 * two arcs' offsets crossing where rounding put the vertex inside both,
 * a mitre's first leg cutting off a bump's offset that swells past its
 * second leg,
 * a tip's mitre running a side's offset on across the offset before a
 * bump and cutting off the bump offset's start,
 * a sliver left where a notch runs on tangent into a side stored as a
 * loop,
 * a sharp tip before a notch whose offset vanishes cut off where the
 * side's line meets the notch's end line,
 * a step across a short side's round cut where the next bump's offset
 * crosses it,
 * the line's first piece lost where the next offset cut it short,
 * the step past a short side spent inside an arc's offset run on to the
 * next side's offset across that arc's offset,
 * a closing past an arc turned inside out joined straight from its end
 * lines' crossing across the round of the tip after it,
 * a small notch's offset run on to a start leg that the closing took as
 * reached, its circle refitted into the margin,
 * a bump's offset cut at the last edge's corner kept as its chord,
 * a side's offset passing through a mitre's corner cutting off the body
 * of the outline there,
 * a notch's offset ending short of where it touches a small bump's offset
 * bridged back along the bump's,
 * the offset after a nearly straight corner moved onto the far end of the
 * short side's run-on before it,
 * a small notch's chord run on into the round of the tip after it as a
 * mitre's first leg,
 * a row of two notches turned inside out joined across the rounds of
 * their ends to a start behind their crossing by rounding,
 * a start leg across a faded notch closing the line before the notch,
 * inside the round about the notch's end,
 * a short side's run-on starting deep inside an arc's offset cut at that
 * offset's far crossing,
 * an arc whose end a corner's short mitre legs carried off its circle
 * measured about the centre it kept, not the one fitted through its ends,
 * a line closed on its first arc piece a unit from its start, off that
 * piece's circle,
 * a short side's run-on with no true part left in place for the next
 * offset to start at its far end.
 */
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
    EXPECT_FALSE(off_check(feature_cases()[8].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[9].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[10].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[11].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[12].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[13].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[14].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[15].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[16].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[17].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[18].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[19].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[20].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[21].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[22].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[23].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[24].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[25].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[26].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[27].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[28].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[29].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[30].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[31].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[32].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[33].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[34].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[35].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[36].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[37].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[38].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[39].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[40].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[41].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[42].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[43].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[44].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[46].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[47].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[48].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[49].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[50].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[51].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[52].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[53].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[54].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[55].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[56].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[57].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[58].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[59].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[60].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[61].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[62].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[63].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[64].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[65].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[66].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[67].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[68].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[69].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[70].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[71].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[72].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[73].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[74].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[75].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[76].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[77].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[78].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[79].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[80].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[81].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[82].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[83].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[84].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[85].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[86].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[87].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[88].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[90].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[93].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[94].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[96].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[97].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[98].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[102].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[103].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[104].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[107].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[108].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[109].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[112].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[114].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[115].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[116].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[119].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[121].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[125].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[128].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[133].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[134].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[130].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[131].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[132].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[135].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[136].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[137].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[138].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[139].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[140].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[141].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[142].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[143].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[144].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[146].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[147].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[148].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[149].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[150].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[151].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[152].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[153].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[156].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[158].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[159].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[160].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[161].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[162].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[164].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[165].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[166].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[167].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[168].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[169].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[170].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[171].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[172].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[174].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[176].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[177].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[179].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[180].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[181].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[183].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[184].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[185].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[187].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[188].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[190].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[191].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[192].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[193].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[194].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[195].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[196].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[197].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[200].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[206].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[207].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[208].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[211].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[212].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[213].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[214].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[215].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[216].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[217].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[218].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[220].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[221].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[222].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[223].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[225].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[226].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[227].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[228].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[229].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[231].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[232].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[233].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[234].c).ok());
    EXPECT_FALSE(off_check(feature_cases()[235].c).ok());
    mat_vec_test_literal_rules(0);
}

} // namespace

namespace {

/* A random polygon whose notches, spikes, necks and bumps are one to four
 * times d: a star of vertices about 1-4 d apart around a circle of 12-30 d,
 * some pushed out (spikes) or in (notches) by 1-4 d, some edges bulging in
 * or out as arcs; listed clockwise (an island).  Empty when the draw does
 * not give a simple polygon. */
std::vector<OffEdge> feature_polygon(std::mt19937 &rng, double d)
{
    std::uniform_real_distribution<double> u01(0, 1);
    const double rb = d * (12 + 18 * u01(rng));
    std::vector<double> ang;
    for (double a = 0; a < 2 * M_PI - 1e-9;) {
        ang.push_back(a);
        a += d * (1 + 3 * u01(rng)) / rb;
    }
    if (ang.size() < 4)
        return {};
    std::vector<OffEdge> e;
    for (size_t i = ang.size(); i-- > 0;) {
        double r = rb;
        const double pick = u01(rng);
        if (pick < 0.2)
            r += d * (1 + 3 * u01(rng));
        else if (pick < 0.4)
            r -= d * (1 + 3 * u01(rng));
        e.push_back({{(int)lround(r * cos(ang[i])), (int)lround(r * sin(ang[i]))}});
    }
    const size_t n = e.size();
    for (size_t i = 0; i < n; i++) {
        if (u01(rng) > 0.2)
            continue;
        const point a = e[i].p, b = e[(i + 1) % n].p;
        const double cx = b.x - a.x, cy = b.y - a.y, c = hypot(cx, cy);
        if (c < 50)
            continue;
        /* Sagitta 0.05 .. 0.35 of the chord, bulging out or in. */
        const double h = c * (0.05 + 0.3 * u01(rng));
        const double R = (c * c / 4 + h * h) / (2 * h);
        const double m = R - h; /* centre's distance from the chord */
        const bool out = u01(rng) < 0.5;
        /* Outward is to the left of a clockwise boundary's travel. */
        const double nx = -cy / c, ny = cx / c, s = out ? -1 : 1;
        e[i].arc = true;
        e[i].c = {(int)lround((a.x + b.x) / 2.0 + s * nx * m), (int)lround((a.y + b.y) / 2.0 + s * ny * m)};
        e[i].cw = out;
    }
    return e;
}

bool simple_polygon(const std::vector<OffEdge> &e)
{
    mat_cont_struc *p = off_poly(e);
    if (!p)
        return false;
    OffGeos geos;
    GEOSGeometry *g = GEOSGeom_createPolygon_r(geos.h, geos.ring(densify_sagitta(p, 1)), nullptr, 0);
    const bool ok = GEOSisValid_r(geos.h, g) == 1 && MAT_POLY_GET_ISLAND(p);
    GEOSGeom_destroy_r(geos.h, g);
    mat__cont_free(p);
    return ok;
}

/* Draws of the sized sample that still give faults (none at present):
 * every other draw must hold, and a listed draw that comes to hold is to
 * be taken off the list. */
const std::vector<int> known_faulty_draws = {};

bool known_faulty(int t)
{
    for (int k : known_faulty_draws)
        if (k == t)
            return true;
    return false;
}

/* Random polygons with features one to four times d, islands and holes,
 * grown and shrunk through the three entries.  OFFSET_FULL=1 runs the
 * full sample of 10,000 draws with no draw excused and prints the count
 * of each kind of fault; OFFSET_SEED picks another draw (no draw
 * excused), OFFSET_ONLY=t runs draw t alone (with OFFSET_DUMP, its
 * result). */
TEST(OffsetNearFeatures, RandomFeaturesHoldTheirMargins)
{
    const bool full = getenv("OFFSET_FULL") && atoi(getenv("OFFSET_FULL")) == 1;
    const bool own_seed = getenv("OFFSET_SEED") != nullptr;
    const int count = full ? 10000 : test_case_count(200, 50);
    std::mt19937 rng(own_seed ? (unsigned)atoi(getenv("OFFSET_SEED")) : 5212026u);
    std::uniform_real_distribution<double> u01(0, 1);
    int bad = 0, run = 0, excused = 0;
    std::map<std::string, int> kinds;
    /* OFFSET_LITERAL=1: the same sample with the first-written forms. */
    const bool literal = getenv("OFFSET_LITERAL") && atoi(getenv("OFFSET_LITERAL")) == 1;
    mat_vec_test_literal_rules(literal ? 1 : 0);
    for (int t = 0; t < count; t++) {
        const double d_abs = round(100 * pow(500.0, u01(rng)));
        std::vector<OffEdge> e = feature_polygon(rng, d_abs);
        if (e.empty() || !simple_polygon(e))
            continue;
        OffCase c;
        c.hole = t % 4 == 3;
        c.edges = c.hole ? off_reversed(e) : e;
        const bool grow = rng() & 1;
        c.d = (grow != c.hole) ? d_abs : -d_abs;
        const int pick = (int)(rng() % 3);
        c.entry = c.hole ? OFF_POLY : pick == 0 ? OFF_ISLAND : pick == 1 ? OFF_POLY : OFF_ENLARGE;
        if (t % 5 == 4)
            c.edges = off_moved(c.edges, 1 << 28, -(1 << 28));
        if (getenv("OFFSET_ONLY") && atoi(getenv("OFFSET_ONLY")) != t)
            continue;
        const OffVerdict v = off_check(c);
        run++;
        const bool excuse = !full && !own_seed && !literal && known_faulty(t);
        if (excuse && v.ok())
            ADD_FAILURE() << "draw " << t << " holds now: take it off the list of known faults";
        if (v.ok())
            continue;
        bad++;
        for (const std::string &f : v.faults)
            kinds[f.substr(0, f.find_first_of(",0123456789"))]++;
        if (excuse) {
            excused++;
            continue;
        }
        if (bad - excused <= 5 || getenv("OFFSET_VERBOSE")) {
            std::string where;
            for (const OffEdge &x : c.edges)
                where += x.arc ? " arc(" + std::to_string(x.p.x) + "," + std::to_string(x.p.y) + " c " +
                                     std::to_string(x.c.x) + "," + std::to_string(x.c.y) + (x.cw ? " cw)" : " ccw)")
                               : " (" + std::to_string(x.p.x) + "," + std::to_string(x.p.y) + ")";
            ADD_FAILURE() << "case " << t << " entry " << c.entry << " hole " << c.hole << " d " << c.d << ": "
                          << v.text() << "\n polygon" << where;
        }
    }
    std::string summary;
    for (const auto &k : kinds)
        summary += " [" + k.first + "] " + std::to_string(k.second);
    mat_vec_test_literal_rules(0);
    printf("offset feature cases: %d run, %d with faults (%d known);%s\n", run, bad, excused, summary.c_str());
    EXPECT_EQ(bad - excused, 0) << summary;
    EXPECT_GT(run, count / 3);
}

} // namespace

namespace {

/* An edge cut down to a point (a loop closed at its very end) that follows
 * a line starting with an arc: the test of the line's start against the
 * edge asks for no projection onto a point, and writes no INTERNAL
 * "(len >= 1.0)" record (the first-written form writes one and goes on). */
int len_records_of_point_edge(bool literal)
{
    mat_cont_struc *square = off_poly_pts({{900000, 900000}, {900000, 901000}, {901000, 901000}, {901000, 900000}});
    EXPECT_TRUE(square);
    mat_vec_set_tolerances(1000);
    mat_vec_test_literal_rules(literal ? 1 : 0);
    sa line;
    mat_vec_loops loops = {0, 0, nullptr};
    EXPECT_EQ(mat_vec_sa_init(&line, 16), 0);
    mat_vec_eng eng = {};
    eng.in_poly = square;
    eng.line = &line;
    eng.loops = &loops;
    eng.distance = 1000;
    eng.positive = 1;
    eng.is_island = 1;
    mat_cont_struc arc;
    memset(&arc, 0, sizeof arc);
    MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
    arc.e.curve.ps = {0, 10000};
    arc.e.curve.pe = {10000, 0};
    arc.e.curve.pc = {0, 0};
    MAT_CURVE_SET_CW(arc.e.curve.flags, 1);
    log_recorder::install();
    log_recorder::clear();
    EXPECT_EQ(mat_vec_append(&eng, &arc, 0), 0);
    const mat_cont_struc speck = mat_cont_seg_rec({10000, 0}, {10000, 0});
    EXPECT_EQ(mat_vec_append(&eng, &speck, 0), 0);
    const int n = log_recorder::count_check("len >= 1.0");
    mat_vec_test_literal_rules(0);
    mat_vec_reset_tolerances();
    mat_vec_sa_free(&line);
    mat_vec_loops_free(&loops);
    mat__cont_free(square);
    return n;
}

TEST(OffsetNearFeatures, PointEdgeAfterArcWritesNoInternalRecord)
{
    EXPECT_EQ(len_records_of_point_edge(false), 0);
    EXPECT_EQ(len_records_of_point_edge(true), 1);
}

} // namespace

namespace {

/* Holes of a board layer's union (as listed in the union, counter-
 * clockwise), cut down to the corner that fails, which the contour enlarge
 * by 0.2 mm turns into islands and shrinks by 80000.  Each has a
 * 45-degree segment running on into an arc of 26500 or 45500 units radius
 * at a kink of a third of a degree: offset, the two edges overlap by some
 * 470 units and miss each other by less than a unit. */
std::vector<OffEdge> hole_segment_into_arc()
{
    return {{{6766951, 30047009}},
            {{7529042, 30809100}},
            {{7416800, 30809100}, true, {7416800, 30835600}, true},
            {{7397951, 30816973}},
            {{7194862, 31020062}},
            {{6766951, 31020062}}};
}

/* The same met the other way round: an arc running on into a segment. */
std::vector<OffEdge> hole_arc_into_segment()
{
    return {{{29569800, 4100146}},
            {{29750021, 3919925}, true, {29718000, 3887600}, true},
            {{29763500, 3887600}},
            {{30100000, 3887600}},
            {{30100000, 4500000}},
            {{29569800, 4500000}}};
}

/* The direction of travel of an edge at its start or end. */
dpt edge_tangent(const Edge &e, bool at_end)
{
    if (e.type != MAT_CONT_TYPE_CURVE)
        return {(double)e.pe.x - e.ps.x, (double)e.pe.y - e.ps.y};
    const point p = at_end ? e.pe : e.ps;
    const double rx = (double)p.x - e.pc.x, ry = (double)p.y - e.pc.y;
    return e.cw ? dpt{ry, -rx} : dpt{-ry, rx};
}

/* Corners of the rings where the outline turns back on itself (by more
 * than 150 degrees: the inputs here turn by 90 degrees at most), and
 * rings of fewer than three edges. */
int backtracks_of(const mat_cont_struc *out)
{
    int n = 0;
    for (const mat_cont_struc *q : polys_of(out)) {
        const std::vector<Edge> e = edges_of(q);
        if (e.size() < 3) {
            n++;
            continue;
        }
        for (size_t i = 0; i < e.size(); i++) {
            const dpt a = edge_tangent(e[i], true), b = edge_tangent(e[(i + 1) % e.size()], false);
            const double la = hypot(a.x, a.y), lb = hypot(b.x, b.y);
            if (la == 0 || lb == 0 || (a.x * b.x + a.y * b.y) / (la * lb) < cos(150 * M_PI / 180))
                n++;
        }
    }
    return n;
}

/* The shrink as the enlarge of a contour's hole makes it: the hole turned
 * into an island (as listed reversed) and offset by -80000. */
int shrink_backtracks(const std::vector<OffEdge> &hole_ccw)
{
    mat_cont_struc *poly = off_poly(off_reversed(hole_ccw));
    EXPECT_TRUE(poly);
    if (!poly)
        return -1;
    mat_cont_struc *out = nullptr;
    EXPECT_EQ(mat__vec_offset_island(poly, -80000, &out), 0);
    EXPECT_TRUE(out);
    const int n = out ? backtracks_of(out) : -1;
    if (out)
        mat__cont_free(out);
    mat__cont_free(poly);
    return n;
}

TEST(OffsetNearFeatures, ShrinkOfSegmentRunningIntoArcDoesNotTurnBack)
{
    for (const auto &hole : {hole_segment_into_arc(), hole_arc_into_segment()}) {
        EXPECT_EQ(shrink_backtracks(hole), 0);
        for (OffEntry entry : {OFF_ISLAND, OFF_POLY, OFF_ENLARGE})
            expect_holds({"shrink where a segment runs into an arc", island(hole, -80000, entry)});
    }
    /* The first-written join bridges the overlap back from the one edge's
     * end to the other's start. */
    mat_vec_test_literal_rules(1);
    EXPECT_GT(shrink_backtracks(hole_segment_into_arc()), 0);
    EXPECT_GT(shrink_backtracks(hole_arc_into_segment()), 0);
    mat_vec_test_literal_rules(0);
}

} // namespace

namespace {

/* A hole shaped like a C whose mouth (1000 units) closes when it grows by
 * 600: the material inside it is left as an island. */
std::vector<OffEdge> c_shaped_hole()
{
    return pts_edges({{0, 0},
                      {10000, 0},
                      {10000, 4500},
                      {7000, 4500},
                      {7000, 3000},
                      {3000, 3000},
                      {3000, 7000},
                      {7000, 7000},
                      {7000, 5500},
                      {10000, 5500},
                      {10000, 10000},
                      {0, 10000}});
}

/* A hole that grows and for which every try of the engine finds nothing
 * (as the separation of touching polygons grows holes) gets its round
 * offset: the grown hole as holes, the material it closes in as an island,
 * never 23001. */
TEST(OffsetNearFeatures, HoleGrowingWithoutEngineResultGetsRoundOffset)
{
    for (int moved = 0; moved < 2; moved++) {
        OffCase c = hole(c_shaped_hole(), -600);
        if (moved)
            c.edges = off_moved(c.edges, 1 << 28, -(1 << 28));
        EXPECT_TRUE(off_check(c).ok()) << off_check(c).text();
        mat_vec_test_null_engine(100);
        const OffVerdict v = off_check(c);
        mat_vec_test_null_engine(0);
        EXPECT_TRUE(v.ok()) << (moved ? "moved: " : "") << v.text();
    }
    /* The pieces: one hole and the island it closes in. */
    mat_cont_struc *poly = off_poly(c_shaped_hole());
    ASSERT_TRUE(poly);
    mat_cont_struc *out = nullptr;
    mat_vec_test_null_engine(100);
    EXPECT_EQ(mat__vec_offset_poly(poly, -600, 0, &out), 0);
    mat_vec_test_null_engine(0);
    ASSERT_TRUE(out);
    int islands = 0, holes = 0;
    for (const mat_cont_struc *q : polys_of(out))
        (MAT_POLY_GET_ISLAND(q) ? islands : holes)++;
    EXPECT_EQ(islands, 1);
    EXPECT_EQ(holes, 1);
    mat__cont_free(out);
    /* The first-written drivers report it as an error. */
    mat_vec_test_literal_rules(1);
    mat_vec_test_null_engine(100);
    out = nullptr;
    EXPECT_EQ(mat__vec_offset_poly(poly, -600, 0, &out), MAT_VEC_ERR_ARG);
    EXPECT_EQ(out, nullptr);
    mat_vec_test_null_engine(0);
    mat_vec_test_literal_rules(0);
    mat__cont_free(poly);
}

} // namespace

namespace {

/* The corner between a bump's offset and the small offset of the notch
 * after it keeps its distance: the notch's offset stays an edge of its
 * own rather than going into the bump's, which then met the next side
 * across the notch, about 700 units inside the margin. */
TEST(OffsetNearFeatures, GrowIntoSmallNotchArcKeepsCorner)
{
    for (OffEntry entry : {OFF_ISLAND, OFF_POLY, OFF_ENLARGE})
        expect_holds({"grow from a bump into a small notch arc", arc_into_small_notch(entry)});
    mat_vec_test_literal_rules(1);
    EXPECT_FALSE(off_check(arc_into_small_notch(OFF_ISLAND)).ok());
    mat_vec_test_literal_rules(0);
}

} // namespace

namespace {

/* An island (listed clockwise) whose long side ends in a side of 82 units
 * turning by 2.6 degrees, shorter than the tolerance of a grow by 196: the
 * long side's offset ends where the short side's would, but stays on its
 * own line (moved there, it turned 4 units into the margin). */
OffCase short_side_after_long(bool arc, OffEntry entry)
{
    OffCase c;
    c.edges = {{{0, 2000}}, {{2420, 613}}, {{3116, 0}}, {{3175, -57}}, {{2466, -387}}, {{0, -1000}}};
    if (arc) {
        c.edges[3].arc = true;
        c.edges[3].c = {2953, -506};
        c.edges[3].cw = false;
    }
    c.d = 196;
    c.entry = entry;
    return c;
}

TEST(OffsetNearFeatures, SideBeforeVanishedShortSideKeepsItsLine)
{
    for (bool arc : {false, true})
        for (OffEntry entry : {OFF_ISLAND, OFF_POLY, OFF_ENLARGE})
            expect_holds({arc ? "long side into a short side and an arc" : "long side into a short side",
                          short_side_after_long(arc, entry)});
    mat_vec_test_literal_rules(1);
    EXPECT_FALSE(off_check(short_side_after_long(false, OFF_ISLAND)).ok());
    EXPECT_FALSE(off_check(short_side_after_long(true, OFF_ENLARGE)).ok());
    mat_vec_test_literal_rules(0);
}

} // namespace

namespace {

/* A hole (listed counter-clockwise) whose side runs along a wide arc into
 * a small arc the grow by 182 turns inside out: the wide arc's offset
 * ends where the small arc's would, but keeps its circle (its end moved
 * there and its centre fitted again, it turned 24 units into the margin). */
OffCase wide_arc_before_vanished_arc(OffEntry entry)
{
    return hole({{{-2508, -221}},
                 {{-2355, -891}},
                 {{-2008, -1519}},
                 {{-1682, -1530}, true, {-1571, -1706}, false},
                 {{-1657, -1895}, true, {-1328, -1936}, false},
                 {{-1172, -2228}, true, {-1067, -2343}, true},
                 {{-912, -2347}},
                 {{-831, -2752}},
                 {{-280, -2502}},
                 {{2000, -2500}},
                 {{2000, 2000}},
                 {{-2500, 2000}}},
                -182, entry);
}

TEST(OffsetNearFeatures, ArcBeforeVanishedArcKeepsItsCircle)
{
    expect_holds({"wide arc into a small arc turned inside out", wide_arc_before_vanished_arc(OFF_POLY)});
    mat_vec_test_literal_rules(1);
    EXPECT_FALSE(off_check(wide_arc_before_vanished_arc(OFF_POLY)).ok());
    mat_vec_test_literal_rules(0);
}

} // namespace

namespace {

/* An island (listed counter-clockwise) whose top side ends in a sharp tip before
 * a bite of radius 99, 185 units wide, which the grow by 103 turns inside
 * out.  Every point within the distance of the bite lies within it of one
 * of the bite's ends, so the outline runs round the tip; the sides' own
 * offsets, joined across the bite, cut the tip's round by 88 units. */
OffCase tip_before_narrow_bite(OffEntry entry)
{
    return island({{{-1175, 1500}},
                   {{-516, 1500}},
                   {{-516, 2335}},
                   {{-873, 2473}},
                   {{-893, 2046}, true, {-959, 2120}, true},
                   {{-1057, 2132}},
                   {{-1175, 1898}}},
                  103, entry);
}

/* The same kind of bite (radius 940, 1758 wide, grown by 1001) just
 * before the highest corner, a tip 36 units beyond the offset of the side
 * before the bite: the line started there began where that offset meets
 * the next side's and ran straight past the tip. */
OffCase bite_before_top_tip(OffEntry entry)
{
    return island({{{-10701, 21000}},
                   {{-3667, 21000}},
                   {{-3667, 24627}},
                   {{-6124, 25348}, true, {-6881, 24791}, true},
                   {{-7077, 23871}},
                   {{-10701, 22481}}},
                  1001, entry);
}

TEST(OffsetNearFeatures, GrowRoundsTheEndsOfANarrowBite)
{
    for (OffEntry entry : {OFF_ISLAND, OFF_POLY, OFF_ENLARGE}) {
        expect_holds({"tip before a bite narrower than the distance", tip_before_narrow_bite(entry)});
        expect_holds({"bite before the highest tip", bite_before_top_tip(entry)});
    }
    mat_vec_test_literal_rules(1);
    EXPECT_FALSE(off_check(tip_before_narrow_bite(OFF_POLY)).ok());
    EXPECT_FALSE(off_check(bite_before_top_tip(OFF_ISLAND)).ok());
    mat_vec_test_literal_rules(0);
}

} // namespace

namespace {

/* Islands (listed clockwise) with a notch arc between two sharp tips,
 * grown by a little less than its radius: the arc's offset is a small arc
 * of its own.  In the first (radius 263, grown by 145) the side before the
 * notch, prolonged, only touches that small arc at its far end: cut
 * there, the notch's offset went and the side ran on past the next tip,
 * 100 units inside the margin.  In the second (radius 330, grown by 218)
 * the side before the notch crosses the small arc, and the piece of arc
 * left (96 units) became its chord, from whose direction the tip after it
 * was mitred, 19 units inside the margin. */
OffCase notch_between_tips(bool crossing, OffEntry entry)
{
    OffCase c;
    if (crossing) {
        c.edges = {{{-208, -3595}},
                   {{-465, -2621}, true, {-539, -2942}, false},
                   {{-863, -3005}},
                   {{-1180, -2895}},
                   {{-1180, -2000}},
                   {{0, -2000}}};
        c.d = 218;
    } else {
        c.edges = {{{1560, 427}},
                   {{1029, 448}, true, {828, 278}, false},
                   {{579, 363}},
                   {{469, 810}},
                   {{469, 1500}},
                   {{1560, 1500}}};
        c.d = 145;
    }
    c.entry = entry;
    return c;
}

TEST(OffsetNearFeatures, NotchArcBetweenTipsKeepsItsOffset)
{
    for (bool crossing : {false, true})
        for (OffEntry entry : {OFF_ISLAND, OFF_POLY, OFF_ENLARGE})
            expect_holds({crossing ? "side crossing a notch arc's offset" : "side touching a notch arc's offset",
                          notch_between_tips(crossing, entry)});
    mat_vec_test_literal_rules(1);
    EXPECT_FALSE(off_check(notch_between_tips(false, OFF_ISLAND)).ok());
    EXPECT_FALSE(off_check(notch_between_tips(true, OFF_POLY)).ok());
    mat_vec_test_literal_rules(0);
}

/* Islands (listed clockwise) whose side runs through a notch arc a little
 * wider than the distance, so that its offset keeps a radius too small to
 * keep, into a sharp tip: the corners beside the notch were joined across
 * it by a circle centred on neither end, by a bevel or by a mitre of the
 * sides' tangents, and cut the tip's round (536 units deep past an arc,
 * 1068 between two sides, 498 where both corners open, 419 between two
 * arcs). */
OffCase faded_notch_case(int which, OffEntry entry)
{
    OffCase c;
    c.entry = entry;
    if (which == 0) {
        c.edges = {{{-2491, -17738}, true, {-3157, -16243}, true},
                   {{-4794, -16239}, true, {-5047, -16942}, false},
                   {{-5794, -16949}, true, {-7126, -18022}, false},
                   {{-7364, -16328}},
                   {{-7364, -12000}},
                   {{-2491, -12000}}};
        c.d = 707;
    } else if (which == 1) {
        c.edges = {{{-21089, 23121}},
                   {{-14125, 24655}, true, {-14912, 26844}, false},
                   {{-13170, 28387}},
                   {{-10823, 29363}},
                   {{-10823, 15000}},
                   {{-21089, 15000}}};
        c.d = 2251;
    } else if (which == 3) {
        /* A hole (listed counter-clockwise) grown: the sides' tangents
         * were mitred across the notch. */
        c.edges = {{{23997, 0}},
                   {{17860, 2248}, true, {23912, 2025}, true},
                   {{20599, 7095}, true, {21403, 8091}, true},
                   {{20141, 8308}, true, {16330, 8193}, false},
                   {{18701, 11179}},
                   {{10000, 11179}},
                   {{10000, 0}}};
        c.hole = true;
        c.entry = OFF_POLY;
        c.d = -1186;
    } else {
        c.edges = {{{-568, 5779}, true, {157, 5611}, true},
                   {{264, 6347}, true, {350, 6877}, false},
                   {{869, 7015}},
                   {{2379, 5890}},
                   {{2379, 2000}},
                   {{-3000, 2000}},
                   {{-3000, 12000}},
                   {{-1500, 12000}}};
        c.d = 496;
    }
    return c;
}

TEST(OffsetNearFeatures, GrowPastFadedNotchKeepsTipRound)
{
    for (int which = 0; which < 4; which++)
        for (OffEntry entry : {OFF_ISLAND, OFF_POLY, OFF_ENLARGE})
            expect_holds({"grow past a faded notch into a tip", faded_notch_case(which, entry)});
    mat_vec_test_literal_rules(1);
    for (int which = 0; which < 4; which++)
        EXPECT_FALSE(off_check(faded_notch_case(which, OFF_ISLAND)).ok()) << which;
    mat_vec_test_literal_rules(0);
}

} // namespace

namespace {

/* The vertices the strict checker excuses a zone around. */
std::set<std::pair<int, int>> strict_zoned(const OffCase &c)
{
    const std::vector<double> zone = off_zones(c.edges, c.d, 1000, true);
    std::set<std::pair<int, int>> s;
    for (size_t i = 0; i < c.edges.size(); i++)
        if (zone[i] >= 0)
            s.insert({c.edges[i].p.x, c.edges[i].p.y});
    return s;
}

/* The strict checker excuses only the corners where the offsets part (the
 * convex corners of the region an island or a hole encloses when it
 * grows, its concave ones when it shrinks) and the ends of an arc whose
 * offset falls to a point, turns inside out or is drawn in chords; a side
 * meeting an arc along its tangent parts nowhere, a cusp beside an arc
 * both ways. */
TEST(OffsetNearFeatures, StrictZonesLieWhereTheOffsetsPart)
{
    const std::vector<OffEdge> ell =
        pts_edges({{0, 0}, {2000, 0}, {2000, 1000}, {1000, 1000}, {1000, 2000}, {0, 2000}});
    /* A square of 1000 whose top is a half circle of radius 500. */
    const std::vector<OffEdge> dome = {{{0, 0}}, {{1000, 0}}, {{1000, 1000}, true, {500, 1000}, false}, {{0, 1000}}};
    const std::set<std::pair<int, int>> convex = {{0, 0}, {2000, 0}, {2000, 1000}, {1000, 2000}, {0, 2000}};
    const std::set<std::pair<int, int>> concave = {{1000, 1000}};
    const std::set<std::pair<int, int>> dome_base = {{0, 0}, {1000, 0}};
    const std::set<std::pair<int, int>> dome_ends = {{1000, 1000}, {0, 1000}};
    /* A side and an arc leaving the cusp (0,0) back along it: only the
     * arc's bend tells a needle from a slit. */
    const std::vector<OffEdge> cusp = {
        {{4000, 0}}, {{0, 0}, true, {0, -1000}, true}, {{1000, -1000}}, {{4000, -3000}}};
    const std::set<std::pair<int, int>> cusp_convex = {{0, 0}, {1000, -1000}, {4000, -3000}, {4000, 0}};
    const struct {
        const char *what;
        OffCase c;
        std::set<std::pair<int, int>> zoned;
    } table[] = {
        {"island grown", island(ell, 300), convex},
        {"island shrunk", island(ell, -300), concave},
        {"hole grown", hole(ell, -300), convex},
        {"hole shrunk", hole(ell, 300), concave},
        {"dome grown", island(dome, 300), dome_base},
        {"dome shrunk, its arc's offset kept", island(dome, -100), {}},
        {"dome shrunk, its arc's offset drawn in chords", island(dome, -300), dome_ends},
        {"dome shrunk, its arc's offset a speck", island(dome, -450), dome_ends},
        {"dome shrunk past its arc's centre", island(dome, -700), dome_ends},
        {"dome as a hole grown past its arc's centre", hole(dome, -700), dome_base},
        {"dome as a hole shrunk past its arc's centre", hole(dome, 700), dome_ends},
        {"cusp grown", island(cusp, 300), cusp_convex},
        {"cusp shrunk", island(cusp, -300), {{0, 0}}},
    };
    for (const auto &t : table) {
        EXPECT_EQ(strict_zoned(t.c), t.zoned) << t.what;
        EXPECT_EQ(strict_zoned(OffCase{off_moved(t.c.edges, 1 << 28, -(1 << 28)), t.c.hole, t.c.d, t.c.entry}).size(),
                  t.zoned.size())
            << t.what << " (moved)";
    }
}

} // namespace
