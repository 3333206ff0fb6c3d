/*
 * From chains to contours: joining open chains (overshoots trimmed, gaps
 * bridged), closed plines to polygons, nesting polygons into contours, and
 * the outline of loose shapes.  Oracles: GEOS areas and containment.
 */
#include <gtest/gtest.h>

#include <geos_c.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "mat/contour/cont_geos.h"
#include "mat/contour/cont_nest_gen.h"
#include "mat/contour/mat_cont.h"
#include "mat/mat_test_log.h"
#include "mat/path/mat_pline.h"
#include "mat/path/mat_util.h"
#include "mat/path/mat_pline_int.h"
#include "mat/path/mat_util_int.h"
#include "mat/path/pline_test_util.h"
#include "mat/shape/mat_poly.h"
#include "support/case_count.h"
#include "tov/tov_mem.h"

namespace {

/* A set owning its plines. */
struct Set {
    // The destructor releases this member unconditionally, so both constructors must run
    // mat_pline_set_init before anything else touches it.
    plines s;
    Set() { mat_pline_set_init(&s); }
    // Builds one pline per point path and hands it to the set. The local pline is not released
    // here; the set's destructor does the only release.
    explicit Set(const std::vector<std::vector<point>> &paths)
    {
        mat_pline_set_init(&s);
        for (const auto &p : paths) {
            pline pl = pt_path(p);
            // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
            // cannot be used in a constructor.
            EXPECT_EQ(mat_pline_set_add(&pl, &s), 0);
        }
    }
    ~Set() { mat__pline_free_set(&s); }
};

/* The polygons of a set, owned. */
struct Polys {
    // The conversion runs in the constructor and its status is kept in st, so that the test body
    // can assert on it. The destructor releases the polygons first, then the two arrays. The
    // arrays are tested separately, since ids can be allocated while p is null and n is 0.
    mat_cont_struc **p = nullptr;
    int *ids = nullptr;
    int n = 0;
    int st = 0;
    explicit Polys(plines *set) { st = mat__pline_plines2polys(set, 0, 0, &p, &ids, &n); }
    ~Polys()
    {
        for (int k = 0; k < n; k++)
            mat__poly_free(p[k]);
        if (p)
            tov__mem_free(p, 1, __FILE__, __LINE__);
        if (ids)
            tov__mem_free(ids, 1, __FILE__, __LINE__);
    }
};

// Returns 0 when the call fails and leaves a alone, with the failure already recorded by the
// EXPECT. The nesting tests take fabs of the result, so that the sign plays no part in their sums.
double poly_area(const mat_cont_struc *p)
{
    double a = 0;
    EXPECT_EQ(mat__poly_calc_area(p, &a), 0);
    return a;
}

/* Shoelace of the vertices (y up): negative for a clockwise run. */
double vertex_shoelace(const mat_cont_struc *p)
{
    // Sums ps.x * pe.y - pe.x * ps.y over the edges and halves it. Only the end points are read,
    // so an arc would count as its chord. The casts to double come before the products, which
    // would overflow an int for large coordinates. The clockwise unit square (0,0), (0,1), (1,1),
    // (1,0) gives 0 - 1 - 1 + 0 = -2, hence -1.
    double a = 0;
    for (int i = 0; i < p->e.poly.nedge; i++) {
        const mat_cont_struc *e = MAT_POLY_EDGE(p, i);
        a += (double)e->e.seg.ps.x * e->e.seg.pe.y - (double)e->e.seg.pe.x * e->e.seg.ps.y;
    }
    return a / 2;
}

// The join tests call this with id -1, the id carried by the edges that the join inserts to bridge
// a gap.
int edges_with_id(const pline &pl, int id)
{
    int n = 0;
    for (int i = 0; i < pl.num; i++)
        n += pl_id_at(&pl, i) == id;
    return n;
}

/* ---- joining chains ------------------------------------------------------ */

/* Two chains overshooting each other at two corners of a square are cut
 * back to the corners and close into one outline of the square's area. */
TEST(PlineJoin, OvershootsTrimmedToOneOutline)
{
    // At (100000, 100000) the first chain runs 60 too far and the second starts 70 too early; at
    // the origin the excess is 50 and 40. All four lie below the connection tolerance of 100.
    Set set({{{-50, 0}, {100000, 0}, {100000, 100060}}, {{100070, 100000}, {0, 100000}, {0, -40}}});
    // The arguments after the set are det_tol, con_tol, rad_tol and the flag that splits
    // self-crossing chains. The set is changed in place.
    ASSERT_EQ(mat__pline_join_set(&set.s, 0, 100, 0, 0), 0);
    ASSERT_EQ(set.s.num, 1);
    EXPECT_TRUE(set.s.pline[0].closed);
    EXPECT_EQ(edges_with_id(set.s.pline[0], -1), 0) << "no bridge needed";
    Polys p(&set.s);
    ASSERT_EQ(p.n, 1);
    // The allowance is 10 square units on 1e10. Leaving even one of the overshoots in the outline,
    // or cutting a corner visibly, would shift the result by more than rounding does.
    EXPECT_NEAR(poly_area(p.p[0]), 1e10, 1e10 * 1e-9);
}

/* One chain crossing itself near both of its ends is trimmed at that
 * crossing and closes; a crossing chosen by one chain only cuts neither. */
TEST(PlineJoin, SelfCrossingAndOneSidedCrossings)
{
    {
        // The first edge starts at x = -50 and the last one ends at y = -60, so they cross at the
        // origin, 50 from one end and 60 from the other, both within the tolerance.
        Set set({{{-50, 0}, {100000, 0}, {100000, 100000}, {0, 100000}, {0, -60}}});
        ASSERT_EQ(mat__pline_join_set(&set.s, 0, 100, 0, 0), 0);
        ASSERT_EQ(set.s.num, 1);
        EXPECT_TRUE(set.s.pline[0].closed);
        Polys p(&set.s);
        ASSERT_EQ(p.n, 1);
        EXPECT_NEAR(poly_area(p.p[0]), 1e10, 1);
    }
    /* chain 1's end crosses the middle of chain 0, far from chain 0's ends:
     * chain 0 chooses nothing there, so chain 1 is not cut */
    {
        // The crossing is at (0, 100000): 60 from the end of chain 1, but 100000 from either end
        // of chain 0.
        Set set({{{0, 0}, {0, 200000}}, {{100000, 100000}, {-60, 100000}}});
        ASSERT_EQ(mat__pline_join_set(&set.s, 0, 100, 0, 0), 0);
        ASSERT_EQ(set.s.num, 2);
        // The order of the plines after the join is not assumed. Both have a single edge, so chain
        // 0 is recognised by its start at the origin and b is the other one. Its end must still be
        // at x = -60, which shows that nothing was trimmed.
        const pline &b = set.s.pline[0].num == 1 && pt_eq(*pl_cps(&set.s.pline[0].edge[0]), {0, 0}) ? set.s.pline[1]
                                                                                               : set.s.pline[0];
        EXPECT_TRUE(pt_eq(*pl_cpe(&b.edge[b.num - 1]), {-60, 100000}));
    }
}

/* A cell centre far from the cell borders of the end index. */
const point P = {1000000 + 32768, 1000000 + 32768};

TEST(PlineJoin, GapsBridgedBelowTolerance)
{
    /* 30 units apart (21, 21): one chain with a bridging SEG of 30 */
    {
        // The offset (21, 21) has length sqrt(882) = 29.7, which rounds to the 30 expected below.
        // The other ends are about 300000 away, so only this pair of ends is within reach.
        Set set({{{P.x - 300000, P.y}, {P.x, P.y - 300000}, {P.x, P.y}},
                 {{P.x + 21, P.y + 21}, {P.x + 21, P.y + 300000}}});
        ASSERT_EQ(mat__pline_join_set(&set.s, 0, 100, 0, 0), 0);
        ASSERT_EQ(set.s.num, 1);
        const pline &pl = set.s.pline[0];
        EXPECT_FALSE(pl.closed);
        // Fatal, so that the loop below is known to meet one bridging edge and its length check
        // cannot be skipped unnoticed.
        ASSERT_EQ(edges_with_id(pl, -1), 1);
        for (int i = 0; i < pl.num; i++) {
            if (pl_id_at(&pl, i) == -1) {
                EXPECT_EQ(pl_rdist(pl_cps(&pl.edge[i]), pl_cpe(&pl.edge[i])), 30);
            }
        }
        EXPECT_TRUE(pt_continuous(pl));
    }
    /* exactly con_tol apart (60, 80): not connected */
    {
        // 60, 80, 100 is a right triangle, so the distance equals con_tol without any rounding.
        // The comparison is therefore strict: a gap must be smaller than the tolerance to be
        // bridged.
        Set set({{{P.x - 300000, P.y}, {P.x, P.y}}, {{P.x + 60, P.y + 80}, {P.x + 60, P.y + 300000}}});
        ASSERT_EQ(mat__pline_join_set(&set.s, 0, 100, 0, 0), 0);
        EXPECT_EQ(set.s.num, 2);
    }
}

/* Three chains meet near one point: the seed takes the nearer partner, the
 * lower number on a tie. */
TEST(PlineJoin, NearestPartnerWins)
{
    struct Case {
        // Partner 1 starts d1 to the right of P and partner 2 starts d2 below it, while the seed
        // ends at P itself.
        int d1, d2;  /* distances of the two partners' starts */
        int winner; /* 1 or 2 */
    } cases[] = {{30, 40, 1}, {40, 30, 2}, {30, 30, 1}};
    for (const Case &c : cases) {
        Set set({{{P.x - 300000, P.y}, {P.x, P.y}},
                 {{P.x + c.d1, P.y}, {P.x + c.d1, P.y + 300000}},
                 {{P.x, P.y - c.d2}, {P.x + 300000, P.y - 300000}}});
        ASSERT_EQ(mat__pline_join_set(&set.s, 0, 100, 0, 0), 0);
        // One join turns three chains into two plines; the partner that lost stays as it was.
        ASSERT_EQ(set.s.num, 2);
        // The far end of the winning partner tells which of the two was joined, since the bridge
        // looks alike in both cases.
        const point far_end = c.winner == 1 ? point{P.x + c.d1, P.y + 300000} : point{P.x + 300000, P.y - 300000};
        bool found = false;
        for (int i = 0; i < set.s.num; i++) {
            const pline &pl = set.s.pline[i];
            // The joined pline has three edges: the seed's, the bridge and the partner's. The
            // loser has only one, so this test picks the right pline wherever it sits in the set.
            // It must also run from the seed's far end to the partner's far end.
            if (pl.num == 3)
                found = pt_eq(*pl_cpe(&pl.edge[2]), far_end) && pt_eq(*pl_cps(&pl.edge[0]), {P.x - 300000, P.y});
        }
        EXPECT_TRUE(found) << c.d1 << " " << c.d2;
    }
}

/* With flag a grown chain that crosses itself comes back as its pieces. */
TEST(PlineJoin, FlagSplitsSelfCrossingChain)
{
    // The second chain starts 30 from the end of the first, so the two are joined. Its last edge
    // then crosses the diagonal near (100007, 100007). The remaining free ends, (0, 0) and (0,
    // 200000), are too far apart to close the chain.
    const std::vector<std::vector<point>> paths = {{{0, 0}, {200000, 200000}},
                                                   {{200030, 200000}, {200030, 0}, {0, 200000}}};
    for (int flag = 0; flag <= 1; flag++) {
        // A fresh set for each flag value, because the join rewrites the set it is given.
        Set set(paths);
        ASSERT_EQ(mat__pline_join_set(&set.s, 0, 100, 0, flag), 0);
        if (!flag) {
            EXPECT_EQ(set.s.num, 1);
            continue;
        }
        EXPECT_GE(set.s.num, 2);
        int pieces = 0;
        for (int i = 0; i < set.s.num; i++)
            pieces += set.s.pline[i].split_piece;
        // The sum of the split_piece marks equals the number of plines when each one left in the
        // set carries a mark of 1, so no unsplit chain remains beside the pieces.
        EXPECT_EQ(pieces, set.s.num);
    }
}

TEST(PlineJoin, BadArgumentsAndEmptySet)
{
    log_clear();
    Set empty;
    EXPECT_EQ(mat__pline_join_set(&empty.s, 0, 100, 0, 0), 0);
    EXPECT_EQ(empty.s.num, 0);
    struct Bad {
        int det, con, rad;
        // Text of the failed check as it appears in the log. The limit 0x7fffffff/2 is 0x3fffffff,
        // so 0x40000000 is the first value above the range.
        const char *text;
    } bad[] = {{-1, 100, 0, "det_tol>= 0 && det_tol <= 0x7fffffff/2"},
               {0x40000000, 100, 0, "det_tol>= 0 && det_tol <= 0x7fffffff/2"},
               {0, -1, 0, "con_tol>= 0 && con_tol <= 0x7fffffff/2"},
               {0, 100, 0x40000000, "rad_tol>= 0 && rad_tol <= 0x7fffffff/2"}};
    for (const Bad &b : bad) {
        // Cleared before each call, so that the count of 1 below belongs to this call alone.
        log_clear();
        Set set({{{0, 0}, {1000, 0}}});
        EXPECT_EQ(mat__pline_join_set(&set.s, b.det, b.con, b.rad, 0), MAT_PLINE_ERR_CHECK);
        EXPECT_EQ(log_internal_count(b.text), 1);
    }
    log_clear();
    EXPECT_EQ(mat__pline_join_set(nullptr, 0, 100, 0, 0), MAT_PLINE_ERR_CHECK);
    // The pointer check compares the address as a number with 1000, so null and other tiny values
    // are refused.
    EXPECT_EQ(log_internal_count("((unsigned int)(plines) > 1000)"), 1);
    /* the connection needs a positive tolerance once an open pline is left */
    log_clear();
    // A con_tol of 0 passes the range check tested above and is refused by a second check with a
    // different text. An open chain must be present for that check to be reached.
    Set open({{{0, 0}, {100000, 0}}});
    EXPECT_EQ(mat__pline_join_set(&open.s, 0, 0, 0, 0), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_internal_count("tol> 0"), 1);
    /* in range, det_tol and rad_tol change nothing */
    Set a({{{-50, 0}, {100000, 0}, {100000, 100060}}, {{100070, 100000}, {0, 100000}, {0, -40}}});
    Set b({{{-50, 0}, {100000, 0}, {100000, 100060}}, {{100070, 100000}, {0, 100000}, {0, -40}}});
    ASSERT_EQ(mat__pline_join_set(&a.s, 0, 100, 0, 0), 0);
    // Same chains, but det_tol 12345 and rad_tol 999 in place of 0. The edges must come out byte
    // for byte the same as those of the first set.
    ASSERT_EQ(mat__pline_join_set(&b.s, 12345, 100, 999, 0), 0);
    ASSERT_EQ(a.s.num, b.s.num);
    for (int i = 0; i < a.s.num; i++) {
        ASSERT_EQ(a.s.pline[i].num, b.s.pline[i].num);
        EXPECT_EQ(memcmp(a.s.pline[i].edge, b.s.pline[i].edge, sizeof(mat_cont_struc) * a.s.pline[i].num), 0);
    }
}

/* Random simple polygons far apart, each cut at 2-5 corners into chains
 * that overshoot or stop short by less than con_tol / 2: joined and
 * converted, as many polygons as sources, each of its source's GEOS area. */
TEST(PlineJoin, RandomCutPolygonsAgainstGeos)
{
    // Ends are moved by up to con / 2 - 1 = 999. Two ends at one corner are thus at most 1998
    // apart before rounding, and rounding adds less than 2, so the gap stays below con_tol.
    const int con = 2000;
    Rng rng(63);
    Geos g;
    const int sets = sized(500, 100, 12);
    // Sources are handled in batches of up to 25 that share one set; the last batch takes what is
    // left.
    for (int round = 0; round < sets; round += 25) {
        const int n_src = std::min(25, sets - round);
        std::vector<std::vector<point>> chains;
        std::vector<double> src_area;
        std::vector<point> centre;
        for (int t = 0; t < n_src; t++) {
            // A grid of five columns with a pitch of 1000000. The radius is at most 300000, so
            // neighbouring sources stay at least 400000 apart, far beyond the tolerance, and ends
            // of different sources cannot be joined.
            const point c = {(t % 5) * 1000000, (t / 5) * 1000000};
            const double R = rng.real(1e5, 3e5);
            const int n = (int)rng.range(6, 14);
            const bool ccw = rng.coin();
            std::vector<point> pts;
            for (int k = 0; k < n; k++) {
                // The jitter of 0.2 of a step on either side leaves at least 0.6 of a step between
                // neighbouring corners, so the angles keep their order and the polygon is simple.
                // With 6 corners the widest step is 1.4 * 60 = 84 degrees, so the centre lies
                // inside.
                const double a = (ccw ? 1 : -1) * 2 * M_PI * (k + rng.real(-0.2, 0.2)) / n;
                const double r = R * rng.real(0.75, 1.0);
                pts.push_back({c.x + (int)lround(r * cos(a)), c.y + (int)lround(r * sin(a))});
            }
            // GEOS wants a ring whose last point repeats the first, hence n + 1 coordinates and
            // the index k % n.
            GEOSCoordSequence *cs = GEOSCoordSeq_create_r(g.h, n + 1, 2);
            for (int k = 0; k <= n; k++)
                GEOSCoordSeq_setXY_r(g.h, cs, k, pts[k % n].x, pts[k % n].y);
            // The polygon takes over the ring, and the ring the coordinate sequence, so destroying
            // the polygon releases all three.
            GEOSGeometry *poly = GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, cs), nullptr, 0);
            src_area.push_back(g.area(poly));
            GEOSGeom_destroy_r(g.h, poly);
            centre.push_back(c);
            /* cut at k corners */
            const int k = (int)rng.range(2, 5);
            std::vector<int> corners;
            for (int i = 0; i < n; i++)
                corners.push_back(i);
            std::shuffle(corners.begin(), corners.end(), rng.g);
            corners.resize(k);
            std::sort(corners.begin(), corners.end());
            for (int q = 0; q < k; q++) {
                // The last chain wraps past the end of the point list. With n = 8 and corners 1,
                // 4, 6 the chains cover 1..4, 4..6 and 6..9, the last one being points 6, 7, 0, 1
                // after the modulo.
                const int from = corners[q], to = q + 1 < k ? corners[q + 1] : corners[0] + n;
                std::vector<point> ch;
                for (int i = from; i <= to; i++)
                    ch.push_back(pts[i % n]);
                // Moves an end along the line of its own edge, away from next when o is positive
                // and towards it when negative. The edges are thousands of units long, so l is not
                // zero and a shortened edge keeps its direction.
                auto move_end = [&](point &end, const point &next) {
                    const double o = rng.real(-(con / 2 - 1), con / 2 - 1); /* > 0 overshoots */
                    const double dx = (double)end.x - next.x, dy = (double)end.y - next.y, l = hypot(dx, dy);
                    end.x += (int)lround(o * dx / l);
                    end.y += (int)lround(o * dy / l);
                };
                move_end(ch.front(), ch[1]);
                // For a chain of two points the neighbour is the front point that was just moved.
                // It has stayed on the same line up to rounding, so the direction still holds.
                move_end(ch.back(), ch[ch.size() - 2]);
                chains.push_back(ch);
            }
        }
        // Mixes the chains of all sources in the batch, so the join gets no help from their order.
        std::shuffle(chains.begin(), chains.end(), rng.g);
        Set set(chains);
        ASSERT_EQ(mat__pline_join_set(&set.s, 0, con, 0, 0), 0);
        Polys p(&set.s);
        ASSERT_EQ(p.st, 0);
        // Fatal, since an equal count together with the seen check below proves that polygons and
        // sources match one to one.
        ASSERT_EQ(p.n, n_src) << "round " << round;
        std::vector<int> seen(n_src, 0);
        for (int k = 0; k < p.n; k++) {
            const limits &l = p.p[k][1].e.lim.limits;
            // Finds the source from the centre of the polygon's limits box, kept in record 1. The
            // box reaches little more than 300000 to either side of the grid point, so its centre
            // rounds to the right cell: (2040000, 970000) gives 2 + 5 * 1 = 7.
            const int t = (int)lround(((l.x_min + (double)l.x_max) / 2) / 1e6) +
                          5 * (int)lround(((l.y_min + (double)l.y_max) / 2) / 1e6);
            ASSERT_TRUE(t >= 0 && t < n_src);
            seen[t]++;
            // A gap closed by a straight bridge cuts off a sliver at the corner, so the area
            // agrees only to within half a percent.
            EXPECT_NEAR(poly_area(p.p[k]), src_area[t], src_area[t] * 0.005) << "round " << round << " poly " << t;
        }
        for (int t = 0; t < n_src; t++)
            EXPECT_EQ(seen[t], 1);
    }
}

/* ---- polylines to polygons ----------------------------------------------- */

TEST(PlinePolys, OrientationMarksAndDegenerates)
{
    /* counter-clockwise (y up) closed pline, one open pline, one degenerate */
    Set set({{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, {{0, 5000}, {1000, 5000}}, {{7, 7}, {9000, 7}}});
    // The plines were built directly and have not been through the join, so the closed marks are
    // set by hand.
    set.s.pline[0].closed = 1;
    set.s.pline[2].closed = 1;
    // Shrinks the only edge of the third pline to zero length. It stays marked closed but encloses
    // nothing.
    set.s.pline[2].edge[0].e.seg.pe = {7, 7};
    {
        Polys p(&set.s);
        ASSERT_EQ(p.st, 0);
        ASSERT_EQ(p.n, 1);
        // ids names the pline each polygon was made from, here pline 0.
        EXPECT_EQ(p.ids[0], 0);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(p.p[0]));
        // The source runs counter-clockwise, so a negative sum shows that the conversion turned it
        // round.
        EXPECT_LT(vertex_shoelace(p.p[0]), 0) << "clockwise";
        EXPECT_NEAR(fabs(vertex_shoelace(p.p[0])), 1e6, 1e-6);
        EXPECT_TRUE(set.s.pline[0].converted);
        EXPECT_FALSE(set.s.pline[2].converted);
    }
    {
        // Pline 0 is already marked converted, so a second call on the same set passes over it and
        // produces no polygon.
        Polys again(&set.s);
        EXPECT_EQ(again.st, 0);
        EXPECT_EQ(again.n, 0);
        EXPECT_EQ(again.p, nullptr);
        EXPECT_NE(again.ids, nullptr) << "the id array comes back with count 0";
    }
    /* open plines only: nothing at all */
    Set open({{{0, 0}, {1000, 0}}});
    // Here no pline is closed, and not even the id array is allocated, unlike in the call above.
    Polys none(&open.s);
    EXPECT_EQ(none.st, 0);
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(none.ids, nullptr);
    /* bad pointers */
    log_clear();
    mat_cont_struc **pp;
    int *ids;
    EXPECT_EQ(mat__pline_plines2polys(&set.s, 0, 0, &pp, &ids, nullptr), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_internal_count("((unsigned int)(num_polys_p) > 1000)"), 1);
    int n;
    EXPECT_EQ(mat__pline_plines2polys(&set.s, 0, 0, nullptr, &ids, &n), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_internal_count("((unsigned int)(polys_p) > 1000)"), 1);
}

/* ---- nesting ------------------------------------------------------------- */

struct Conts {
    // Contours and index lists run in parallel: lists[k] belongs to c[k] and both have n entries.
    // Each list owns memory of its own, which must go before the array that holds it. lists stays
    // null when a test does not ask for the lists.
    mat_cont_struc **c = nullptr;
    int n = 0;
    ind_list *lists = nullptr;
    ~Conts()
    {
        for (int k = 0; k < n; k++) {
            mat__cont_free(c[k]);
            if (lists)
                tov__sort_ind_list_destruct(&lists[k]);
        }
        if (c)
            tov__mem_free(c, 1, __FILE__, __LINE__);
        if (lists)
            tov__mem_free(lists, 1, __FILE__, __LINE__);
    }
};

double cont_area(const mat_cont_struc *c)
{
    double a = 0;
    EXPECT_EQ(mat__cont_calc_area(c, &a), 0);
    return a;
}

// Copies a whole polygon: its nedge edges and two further records, one of them the limits record.
// The tests compare such copies with memcmp to show that sorting leaves its input alone.
std::vector<mat_cont_struc> records_of(const mat_cont_struc *p)
{
    return std::vector<mat_cont_struc>(p, p + p->e.poly.nedge + 2);
}

/* Random nests up to five levels: the levels equal the GEOS count of
 * containers; every contour has the area of its outer polygon less its
 * holes plus the islands in them; the lists end with the outer polygon;
 * outline_only keeps the outer polygon alone; the input is untouched. */
TEST(PlineNest, RandomNestsAgainstGeos)
{
    Rng rng(114);
    Geos g;
    const int sets = sized(1000, 120, 12);
    for (int t = 0; t < sets; t++) {
        std::vector<mat_cont_struc *> polys;
        const int roots = (int)rng.range(1, 3);
        for (int k = 0; k < roots; k++)
            grow_nest(rng, 3e6 * k, rng.real(-1e5, 1e5), rng.real(5e5, 1.2e6), 0, &polys);
        // Shuffled so that the position of a polygon in the array says nothing about its depth.
        std::shuffle(polys.begin(), polys.end(), rng.g);
        const int n = (int)polys.size();
        std::vector<std::vector<mat_cont_struc>> before;
        std::vector<GEOSGeometry *> gp;
        for (auto *p : polys) {
            before.push_back(records_of(p));
            gp.push_back(GEOSGeom_createPolygon_r(g.h, g.ring(p), nullptr, 0));
        }
        std::vector<int> want(n, 0);
        for (int i = 0; i < n; i++)
            for (int k = 0; k < n; k++)
                want[i] += k != i && GEOSWithin_r(g.h, gp[i], gp[k]) == 1;
        int *level = nullptr;
        ASSERT_EQ(mat__pline_sort_polys_levels(polys.data(), n, &level), 0);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(level[i], want[i]) << "set " << t << " poly " << i;
        // Both modes run on the same polygons, so the first pass must leave them intact for the
        // second.
        for (int outline_only = 0; outline_only <= 1; outline_only++) {
            Conts c;
            ASSERT_EQ(mat__pline_sort_polys(polys.data(), n, outline_only, &c.c, &c.n, &c.lists), 0);
            int roots_seen = 0;
            // Polygons that nothing contains are the roots, and each root must yield one contour.
            for (int i = 0; i < n; i++)
                roots_seen += want[i] == 0;
            ASSERT_EQ(c.n, roots_seen);
            for (int k = 0; k < c.n; k++) {
                const ind_list &l = c.lists[k];
                ASSERT_GE(l.num, 1);
                const int outer = l.ind[l.num - 1];
                EXPECT_EQ(want[outer], 0);
                // The expected area starts with the outer polygon and alternates by level: odd
                // levels are holes and are taken away, even ones are islands and are added. An
                // outer of 100 with a hole of 40 and an island of 10 gives 100 - 40 + 10 = 70.
                // With outline_only the listed polygons are still checked for containment but
                // leave the area alone.
                double expect = fabs(poly_area(polys[outer]));
                for (int q = 0; q + 1 < l.num; q++) {
                    const int j = l.ind[q];
                    EXPECT_EQ(GEOSWithin_r(g.h, gp[j], gp[outer]), 1);
                    if (!outline_only)
                        expect += (want[j] % 2 ? -1 : 1) * fabs(poly_area(polys[j]));
                }
                EXPECT_NEAR(cont_area(c.c[k]), expect, expect * 1e-4) << "set " << t;
            }
        }
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(memcmp(before[i].data(), polys[i], before[i].size() * sizeof(mat_cont_struc)), 0);
            GEOSGeom_destroy_r(g.h, gp[i]);
            mat__poly_free(polys[i]);
        }
        tov__mem_free(level, 1, __FILE__, __LINE__);
    }
}

TEST(PlineNest, BoxTestsEngineOperandsAndArguments)
{
    /* a triangle touching the left side of the square's box is not inside
     * it, whatever its shape */
    std::vector<mat_cont_struc *> polys = {fx_poly_pts({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}, true),
                                           fx_poly_pts({{0, 500}, {500, 600}, {500, 400}}, true)};
    int *level = nullptr;
    // Both boxes have their left side at x = 0, and sharing a side is enough to fail the inside
    // test, so both polygons stay at level 0.
    ASSERT_EQ(mat__pline_sort_polys_levels(polys.data(), 2, &level), 0);
    EXPECT_EQ(level[0], 0);
    EXPECT_EQ(level[1], 0);
    tov__mem_free(level, 1, __FILE__, __LINE__);
    for (auto *p : polys)
        mat__poly_free(p);
    /* two holes sharing an edge, an island in one: the engine meets
     * coincident edges and the polygons stay byte for byte */
    polys = {fx_poly_pts({{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}}, true),
             fx_poly_pts({{1000, 1000}, {1000, 5000}, {5000, 5000}, {5000, 1000}}, true),
             fx_poly_pts({{5000, 1000}, {5000, 5000}, {9000, 5000}, {9000, 1000}}, true),
             fx_poly_pts({{2000, 2000}, {2000, 3000}, {3000, 3000}, {3000, 2000}}, true)};
    std::vector<std::vector<mat_cont_struc>> before;
    for (auto *p : polys)
        before.push_back(records_of(p));
    {
        Conts c;
        ASSERT_EQ(mat__pline_sort_polys(polys.data(), 4, 0, &c.c, &c.n, nullptr), 0);
        ASSERT_EQ(c.n, 1);
        // The outer square is 1e8, each hole 4000 * 4000 = 1.6e7 and the island 1000 * 1000 = 1e6,
        // which leaves 6.9e7.
        EXPECT_NEAR(cont_area(c.c[0]), 1e8 - 2 * 1.6e7 + 1e6, 1);
        int holes = 0, isls = 0;
        mat__cont_holes_isls(c.c[0], &holes, &isls, nullptr);
        // The outer outline counts as an island too, so the two are the outer square and the small
        // one in the hole.
        EXPECT_EQ(isls, 2);
    }
    for (size_t i = 0; i < polys.size(); i++)
        EXPECT_EQ(memcmp(before[i].data(), polys[i], before[i].size() * sizeof(mat_cont_struc)), 0);
    /* no polygons: nothing, no frame */
    {
        Conts c;
        // A null array is accepted when the count is 0; with a count of 2 the same pointer is
        // refused below.
        EXPECT_EQ(mat__pline_sort_polys(nullptr, 0, 0, &c.c, &c.n, nullptr), 0);
        EXPECT_EQ(c.n, 0);
        EXPECT_EQ(c.c, nullptr);
    }
    log_clear();
    mat_cont_struc **cc;
    int nc;
    // The three refused calls each log a different text, so one clearing of the log serves all
    // three counts.
    EXPECT_EQ(mat__pline_sort_polys(nullptr, 2, 0, &cc, &nc, nullptr), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_internal_count("((unsigned int)(polys) > 1000)"), 1);
    EXPECT_EQ(mat__pline_sort_polys(polys.data(), 4, 0, nullptr, &nc, nullptr), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_internal_count("((unsigned int)(conts_p) > 1000)"), 1);
    EXPECT_EQ(mat__pline_sort_polys_levels(polys.data(), 4, nullptr), MAT_PLINE_ERR_CHECK);
    EXPECT_EQ(log_internal_count("((unsigned int)(level_p) > 1000)"), 1);
    /* thick shapes join their polygon's operation */
    shape pad;
    memset(&pad, 0, sizeof pad);
    pad.type = MAT_SHAPE_CIRCLE;
    pad.s.circle = {{7000, 7000}, 500};
    // One entry per polygon, in the order of polys, giving the shapes that belong to it and their
    // number.
    std::vector<mat_pline_th_edges> th(4, mat_pline_th_edges{nullptr, 0});
    th[0] = {&pad, 1};
    {
        Conts c;
        ASSERT_EQ(mat__pline_sort_thick_polys(polys.data(), th.data(), 4, 0, &c.c, &c.n, nullptr), 0);
        ASSERT_EQ(c.n, 1);
        // The pad spans 6500 to 7500 in both directions, clear of the holes that end at y = 5000,
        // so adding it to the outer polygon changes nothing.
        EXPECT_NEAR(cont_area(c.c[0]), 1e8 - 2 * 1.6e7 + 1e6, 1) << "the pad lies in the outer polygon";
    }
    th[0] = {nullptr, 0};
    // The pad now belongs to the first hole. The entry holds a pointer, so the new centre set on
    // the next line is seen by the call.
    th[1] = {&pad, 1};
    pad.s.circle.pc = {5000, 7000};
    {
        Conts c;
        ASSERT_EQ(mat__pline_sort_thick_polys(polys.data(), th.data(), 4, 0, &c.c, &c.n, nullptr), 0);
        ASSERT_EQ(c.n, 1);
        // At (5000, 7000) the pad lies above both holes, so its whole disc of about 785398 is
        // removed from the outer polygon.
        EXPECT_NEAR(cont_area(c.c[0]), 1e8 - 2 * 1.6e7 + 1e6 - M_PI * 500 * 500, 2000)
            << "the pad is cut out with its hole";
    }
    for (auto *p : polys)
        mat__poly_free(p);
}

/* ---- outline of loose shapes --------------------------------------------- */

shape sh_seg_(int x1, int y1, int x2, int y2)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SEG;
    s.s.seg = {{x1, y1}, {x2, y2}};
    return s;
}

// Arc from ps to pe about the centre pc. With ps equal to pe the curve is a full circle, which the
// outline test uses.
shape sh_curve_(point ps, point pe, point pc, bool cw)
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

// Starts from a segment and changes only the type and width, which relies on seg and line keeping
// their end points at the same place in the union.
shape sh_line_(int x1, int y1, int x2, int y2, int r)
{
    shape s = sh_seg_(x1, y1, x2, y2);
    s.type = MAT_SHAPE_LINE;
    s.s.line.w = MAT_W_MAKE(r, 0);
    return s;
}

// The output is filled with 0xab beforehand, so a zero found after a call was written by that
// call. Only a contour owns memory, so the other result types need no release.
struct Out {
    shape s;
    Out() { memset(&s, 0xab, sizeof s); }
    ~Out()
    {
        if (s.type == MAT_SHAPE_CONT)
            mat__cont_free(s.s.cont);
    }
};

// Four segments, each starting where the previous one ends, running counter-clockwise with y up.
std::vector<shape> square_ring(int x0, int y0, int side)
{
    return {sh_seg_(x0, y0, x0 + side, y0), sh_seg_(x0 + side, y0, x0 + side, y0 + side),
            sh_seg_(x0 + side, y0 + side, x0, y0 + side), sh_seg_(x0, y0 + side, x0, y0)};
}

TEST(UtilOutline, MethodsInTurn)
{
    /* no shapes: a zeroed output */
    {
        Out o;
        EXPECT_EQ(mat__util_shapes_to_outline(nullptr, 0, 100, 0, 1, 0, &o.s), 0);
        EXPECT_EQ(o.s.type, 0);
    }
    /* a closed chain of segments and an arc, some reversed: the simple
     * polygon, clockwise, of the exact area */
    {
        // The second and fourth segments point against the run of the chain. The arc bulges
        // upwards from y = 100000 with radius 50000, adding half a disc, about 3.93e9, to the
        // square's 1e10.
        std::vector<shape> v = {sh_seg_(0, 0, 100000, 0), sh_seg_(100000, 100000, 100000, 0),
                                sh_curve_({100000, 100000}, {0, 100000}, {50000, 100000}, false),
                                sh_seg_(0, 0, 0, 100000)};
        Out o;
        ASSERT_EQ(mat__util_shapes_to_outline(v.data(), 4, 100, 0, 0, 0, &o.s), 0);
        ASSERT_EQ(o.s.type, MAT_SHAPE_CONT);
        const auto polys = polys_of(o.s.s.cont);
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[0]));
        EXPECT_NEAR(cont_area(o.s.s.cont), 1e10 + M_PI * 5e4 * 5e4 / 2, 1e10 * 1e-4);
        // It was given from (100000, 100000) to (100000, 0), so the caller's own array has been
        // changed.
        EXPECT_TRUE(pt_eq(v[1].s.seg.ps, {100000, 0})) << "reversed in place";
    }
    /* an open chain with close: the closing SEG in the caller's slot */
    {
        // Four slots but a count of 3: with close set, the caller must leave room for one more
        // shape behind the counted ones.
        std::vector<shape> v = {sh_seg_(0, 0, 100000, 0), sh_seg_(100000, 0, 100000, 100000),
                                sh_seg_(100000, 100000, 0, 100000), sh_seg_(0, 0, 0, 0)};
        Out o;
        ASSERT_EQ(mat__util_shapes_to_outline(v.data(), 3, 100, 1, 0, 0, &o.s), 0);
        EXPECT_EQ(v[3].type, MAT_SHAPE_SEG);
        EXPECT_TRUE(pt_eq(v[3].s.seg.ps, {0, 100000}) && pt_eq(v[3].s.seg.pe, {0, 0}));
        ASSERT_EQ(o.s.type, MAT_SHAPE_CONT);
        EXPECT_NEAR(cont_area(o.s.s.cont), 1e10, 1);
    }
    /* two separate rings at level 1: one contour with a hole */
    {
        // The inner ring covers 20000..60000 by 30000..70000, wholly inside the outer one, so the
        // area is 1e10 - 40000 * 40000.
        std::vector<shape> v = square_ring(0, 0, 100000);
        for (const shape &s : square_ring(20000, 30000, 40000))
            v.push_back(s);
        Out o;
        ASSERT_EQ(mat__util_shapes_to_outline(v.data(), 8, 100, 0, 1, 0, &o.s), 0);
        ASSERT_EQ(o.s.type, MAT_SHAPE_CONT);
        int holes = 0, isls = 0;
        mat__cont_holes_isls(o.s.s.cont, &holes, &isls, nullptr);
        EXPECT_EQ(holes, 1);
        EXPECT_EQ(isls, 1);
        EXPECT_NEAR(cont_area(o.s.s.cont), 1e10 - 1.6e9, 1);
    }
    /* shapes enclosing nothing at level 0: the RECT of their box */
    {
        std::vector<shape> v = {sh_seg_(0, 0, 1000, 0), sh_seg_(5000, 3000, 6000, 7000)};
        Out o;
        ASSERT_EQ(mat__util_shapes_to_outline(v.data(), 2, 100, 0, 0, 0, &o.s), 0);
        ASSERT_EQ(o.s.type, MAT_SHAPE_RECT);
        EXPECT_TRUE(pt_eq(o.s.s.rect.pll, {0, 0}));
        // The two segments together reach from (0, 0) to (6000, 7000), which gives the width and
        // height of the box.
        EXPECT_EQ(o.s.s.rect.w, 6000);
        EXPECT_EQ(o.s.s.rect.h, 7000);
    }
    /* a rout path through the second entry: the cutter-path profile */
    {
        std::vector<shape> v = {sh_line_(0, 0, 4000000, 0, 20000), sh_line_(4000000, 0, 0, 4000000, 20000),
                                sh_line_(0, 4000000, 0, 0, 20000)};
        Out o;
        ASSERT_EQ(mat__util_shapes_to_outline2(v.data(), 3, 100, 1, 10, 0, &o.s), 0);
        ASSERT_EQ(o.s.type, MAT_SHAPE_CONT);
        // The centre lines form a right triangle with legs of 4000000, and half of their product
        // is 8e12.
        EXPECT_NEAR(cont_area(o.s.s.cont), 8e12, 8e12 * 0.02);
    }
    /* one closed CURVE through the second entry: a CIRCLE in the array and
     * the output */
    {
        std::vector<shape> v = {sh_curve_({1000, 0}, {1000, 0}, {0, 0}, true)};
        Out o;
        ASSERT_EQ(mat__util_shapes_to_outline2(v.data(), 1, 100, 0, 0, 0, &o.s), 0);
        // The input shape itself is rewritten: the radius 1000 is the distance from the centre (0,
        // 0) to the common end point (1000, 0).
        EXPECT_EQ(v[0].type, MAT_SHAPE_CIRCLE);
        EXPECT_EQ(v[0].s.circle.r, 1000);
        ASSERT_EQ(o.s.type, MAT_SHAPE_CIRCLE);
        EXPECT_EQ(o.s.s.circle.r, 1000);
    }
    log_clear();
    Out o;
    EXPECT_EQ(mat__util_shapes_to_outline(nullptr, 2, 100, 0, 0, 0, &o.s), MAT_UTIL_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(shapes) > 1000)"), 1);
    // A negative count is refused as well, and does not pass as an empty list.
    EXPECT_EQ(mat__util_shapes_to_outline(nullptr, -1, 100, 0, 0, 0, &o.s), MAT_UTIL_ERR_ARG);
}

/* The union method: two pads of equal size are rivals and give no
 * outline; a large pad with a small one gives the large one. */
TEST(UtilOutline, UnionRivals)
{
    shape pads[2];
    memset(pads, 0, sizeof pads);
    pads[0].type = pads[1].type = MAT_SHAPE_CIRCLE;
    pads[0].s.circle = {{0, 0}, 100000};
    pads[1].s.circle = {{400000, 0}, 100000};
    {
        Out o;
        ASSERT_EQ(mat_util_thick_outline(pads, 2, 200000, 100, 1, 0, &o.s), 0);
        // No outline is reported as a contour type with a null pointer while the status is still
        // 0, so a caller must test the pointer and not just the status or type.
        EXPECT_EQ(o.s.type, MAT_SHAPE_CONT);
        EXPECT_EQ(o.s.s.cont, nullptr);
    }
    // The second pad now has 0.09 of the area of the first and no longer competes with it. The
    // size passed below follows its new diameter of 60000.
    pads[1].s.circle.r = 30000;
    {
        Out o;
        ASSERT_EQ(mat_util_thick_outline(pads, 2, 60000, 100, 1, 0, &o.s), 0);
        ASSERT_EQ(o.s.type, MAT_SHAPE_CONT);
        ASSERT_NE(o.s.s.cont, nullptr);
        EXPECT_NEAR(cont_area(o.s.s.cont), M_PI * 1e10, M_PI * 1e10 * 0.01);
    }
}

/* A rout-like outline drawn as many strokes completes through the thick
 * union (logged above 1000 shapes) into the filled outline. */
TEST(UtilOutline, ManyStrokesThroughTheUnion)
{
    const int n = test_case_count(5000, 1200);
    const int side = 4000000, r = 5000;
    std::vector<shape> v;
    const int per = n / 4;
    // The first corner is repeated at the end, so that corner[e + 1] also works for the fourth
    // side.
    const point corner[5] = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
    for (int e = 0; e < 4; e++)
        for (int k = 0; k < per; k++) {
            const point a = corner[e], b = corner[e + 1];
            // The products reach billions and need 64 bits. Multiplying before dividing makes the
            // end of stroke k the same expression as the start of stroke k + 1, so no rounding gap
            // opens between them, and the last stroke ends exactly on the corner. With 300 strokes
            // per side the first boundary is 4000000 / 300 = 13333 for both neighbours.
            const long long x0 = a.x + (long long)(b.x - a.x) * k / per, y0 = a.y + (long long)(b.y - a.y) * k / per;
            const long long x1 = a.x + (long long)(b.x - a.x) * (k + 1) / per;
            const long long y1 = a.y + (long long)(b.y - a.y) * (k + 1) / per;
            v.push_back(sh_line_((int)x0, (int)y0, (int)x1, (int)y1, r));
        }
    // An extra slot behind the strokes; the call below passes a count of one less, so this copy is
    // not part of the input.
    v.push_back(v[0]);
    log_clear();
    Out o;
    ASSERT_EQ(mat__util_shapes_to_outline(v.data(), (int)v.size() - 1, 100, 0, 2, 0x02, &o.s), 0);
    ASSERT_EQ(o.s.type, MAT_SHAPE_CONT);
    // A band 5000 wide along the perimeter of 1.6e7 is 8e10, half a percent of the square, so the
    // allowance of one percent covers the width of the strokes.
    EXPECT_NEAR(cont_area(o.s.s.cont), (double)side * side, (double)side * side * 0.01);
    int joined = 0;
    for (const auto &rec : log_records())
        joined += rec.format == "Joined %d shapes at %9.2f seconds";
    EXPECT_EQ(joined, 1);
}

/* The indexed contact search gives what the pairwise scan gives. */
TEST(UtilOutline, IndexedContactsEqualPairwiseScan)
{
    Rng rng(121);
    const int cases = sized(1000, 60, 8);
    // Counts the cases that gave an outline. Without the check at the end, the test would also
    // pass if both searches found nothing every time.
    int outlines = 0;
    for (int t = 0; t < cases; t++) {
        std::vector<shape> v;
        int n = (int)rng.range(3, 14);
        for (int k = 0; k < n; k++) {
            const int x = (int)rng.range(0, 400000), y = (int)rng.range(0, 400000);
            const int dx = (int)rng.range(-150000, 150000), dy = (int)rng.range(-150000, 150000);
            shape s = rng.coin() ? sh_line_(x, y, x + dx, y + dy, (int)rng.range(0, 3000))
                                 : sh_seg_(x, y, x + dx, y + dy);
            if (rng.range(0, 5) == 0) {
                // Both ends are 25000 to the side of the centre and at the same height, so they
                // are equally far from it whatever the vertical offset, and the arc is valid.
                s = sh_curve_({x, y}, {x + 50000, y}, {x + 25000, y + (int)rng.range(-20000, 20000)}, rng.coin());
            }
            v.push_back(s);
        }
        if (rng.range(0, 2) > 0) { /* a pad that the strokes meet */
            shape pad;
            memset(&pad, 0, sizeof pad);
            pad.type = MAT_SHAPE_CIRCLE;
            pad.s.circle = {{200000, 200000}, (int)rng.range(50000, 200000)};
            // The pad goes in at a random position, the end included, so its place in the array
            // does not matter to the comparison.
            v.insert(v.begin() + rng.range(0, n), pad);
            n++;
        }
        // The mask keeps only the bits 0x04, 0x10 and 0x20, so eight flag combinations occur.
        const int size = 400000, tol = (int)rng.range(100, 20000), flags = (int)rng.range(0, 0x3f) & 0x34;
        Out a, b;
        // The two calls differ only in this switch. It goes back to 0 right after the first call,
        // before an ASSERT can leave the test, so later tests do not inherit the setting.
        mat_util_outline_set_literal(1);
        const int sa = mat_util_thick_outline(v.data(), n, size, tol, 3, flags, &a.s);
        mat_util_outline_set_literal(0);
        const int sb = mat_util_thick_outline(v.data(), n, size, tol, 3, flags, &b.s);
        ASSERT_EQ(sa, sb) << "case " << t;
        // Either both runs give an outline or neither does; after this, testing one pointer is
        // enough before both are read.
        ASSERT_EQ(a.s.s.cont == nullptr, b.s.s.cont == nullptr) << "case " << t;
        if (a.s.s.cont) {
            outlines++;
            ASSERT_EQ(a.s.s.cont->e.poly.nedge, b.s.s.cont->e.poly.nedge) << "case " << t;
            // Equal edge counts were asserted first, so both blocks have the nedge + 2 records
            // compared here.
            EXPECT_EQ(memcmp(a.s.s.cont, b.s.s.cont, (a.s.s.cont->e.poly.nedge + 2) * sizeof(mat_cont_struc)), 0)
                << "case " << t;
        }
    }
    EXPECT_GT(outlines, cases / 4);
}

} // namespace
