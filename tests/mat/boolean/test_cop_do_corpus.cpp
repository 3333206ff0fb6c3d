/*
 * Whole operations on random operand lists (rectangles and random simple
 * polygons, ops 1, 2 and 3) against GEOS's overlay at grid size 1 applied
 * left to right: area of the symmetric difference, island and hole counts,
 * orientation by flag, a sound result (cop_validate.h); the same lists
 * moved near the end of the int range,
 * run twice, and with and without the box index.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "cop_result_util.h"
#include "cop_test_util.h"
#include "cop_validate.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"

using namespace cop_result;

namespace {

// Ring corners are doubles that hold whole numbers, and the closing corner is not repeated. An
// operand acts on the combined result of all those before it, with the op codes expected() maps: 1
// union, 2 intersection, anything else difference.
struct operand {
    std::vector<xy> ring; /* clockwise, integer vertices */
    bool rect = false;
    int op = 1;
};

/* A random star-shaped polygon on a 1000-unit grid, clockwise. */
std::vector<xy> star(std::mt19937_64 &rng, double cx, double cy, double rmax)
{
    // Between 3 and 10 corners, before snapping drops some.
    const int n = 3 + (int)(rng() % 8);
    std::vector<double> ang;
    for (int i = 0; i < n; i++)
        ang.push_back(std::uniform_real_distribution<double>(0, 2 * M_PI)(rng));
    // Sorting the angles and then walking them from the largest down gives a clockwise ring
    // without crossings, as long as the centre lies inside it.
    std::sort(ang.begin(), ang.end());
    std::vector<xy> out;
    for (int i = n - 1; i >= 0; i--) {
        const double r = std::uniform_real_distribution<double>(0.3, 1.0)(rng) * rmax;
        const double x = 1000.0 * llround((cx + r * cos(ang[i])) / 1000.0);
        const double y = 1000.0 * llround((cy + r * sin(ang[i])) / 1000.0);
        // Two neighbouring corners can snap to the same grid point; keeping both would make an
        // edge of no length.
        if (!out.empty() && out.back() == xy{x, y})
            continue;
        out.push_back({x, y});
    }
    // The ring closes implicitly, so a last corner equal to the first is also an empty edge. The
    // size test keeps one point of a star that collapsed completely, and random_list() then
    // rejects it for having fewer than three corners.
    while (out.size() > 1 && out.front() == out.back())
        out.pop_back();
    if (signed_area(out) > 0) /* the centre may lie outside a thin star */
        std::reverse(out.begin(), out.end());
    return out;
}

// Builds 2 to 12 operands from the generator alone, so a fixed seed gives the same list again. The
// GEOS handle serves only to check the stars.
std::vector<operand> random_list(GEOSContextHandle_t h, std::mt19937_64 &rng, bool rect_only)
{
    const int n = 2 + (int)(rng() % 11);
    std::vector<operand> ops;
    for (int i = 0; i < n; i++) {
        operand o;
        // The first operand is a plain add because expected() starts from its ring without looking
        // at its op.
        o.op = i == 0 ? 1 : 1 + (int)(rng() % 3);
        if (rect_only || rng() % 2) {
            const double x = 1000.0 * (double)(rng() % 40), y = 1000.0 * (double)(rng() % 40);
            // This h is the height and hides the GEOS handle inside the rectangle branch. Sides
            // run from 1000 to 20000, so corners reach at most 59000.
            const double w = 1000.0 * (double)(1 + rng() % 20), h = 1000.0 * (double)(1 + rng() % 20);
            o.ring = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
            o.rect = true;
        } else {
            // Centres lie between 20000 and 39999 and the radius is at most 15000, so stars fall
            // in the area the rectangles cover and overlaps are common.
            o.ring = star(rng, 20000 + (double)(rng() % 20000), 20000 + (double)(rng() % 20000), 15000);
            // The smallest area allowed is one grid cell, 1000 x 1000. Testing the corner count
            // first keeps rings of one or two points away from ring_polygon().
            bool valid = o.ring.size() >= 3 && fabs(signed_area(o.ring)) >= 1e6;
            if (valid) { /* snapping to the grid may fold a star over itself */
                GEOSGeometry *g = ring_polygon(h, o.ring);
                // GEOS answers 2 when the check itself fails, so comparing with 1 rejects that
                // case too.
                valid = GEOSisValid_r(h, g) == 1;
                GEOSGeom_destroy_r(h, g);
            }
            if (!valid) {
                // Undoes the loop's increment so the same position is drawn again; the list keeps
                // its chosen length and a rejected star is replaced.
                i--;
                continue;
            }
        }
        ops.push_back(o);
    }
    return ops;
}

/* The engine's operands (contours of one island each) moved by (dx, dy). */
std::vector<cont_op> engine_ops(const std::vector<operand> &ops, long long dx, long long dy)
{
    std::vector<cont_op> out;
    for (const operand &o : ops) {
        std::vector<point> pts;
        for (const xy &p : o.ring)
            pts.push_back({(int)(p.x + dx), (int)(p.y + dy)});
        mat_cont_struc *poly = nullptr;
        mat__poly_create(8, &poly);
        for (size_t i = 0; i < pts.size(); i++) {
            mat_cont_struc r;
            memset(&r, 0, sizeof r);
            MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
            r.e.seg.ps = pts[i];
            // The modulo joins the last corner back to the first, which closes the ring.
            r.e.seg.pe = pts[(i + 1) % pts.size()];
            mat__poly_add_edges(&poly, &r, 1);
        }
        mat__poly_close(poly);
        mat_cont_struc *c = nullptr;
        mat__cont_create(2, &c);
        mat__cont_add_phys_poly(poly, &c);
        mat__poly_free(poly);
        out.push_back(cont_shape_op(c, o.op));
    }
    return out;
}

// Releases the contours made by engine_ops(). run() calls it once the operation is over and the
// result has been copied out.
void free_ops(std::vector<cont_op> &ops)
{
    for (cont_op &o : ops)
        mat__cont_free(o.shape.s.cont);
}

// Folds the list from the left: ops 1, 3, 2 on A, B, C give (A - B) cut with C. The caller owns
// the geometry returned; null means that one overlay step failed.
GEOSGeometry *expected(GEOSContextHandle_t h, const std::vector<operand> &ops)
{
    GEOSGeometry *acc = ring_polygon(h, ops[0].ring);
    for (size_t i = 1; i < ops.size(); i++) {
        GEOSGeometry *g = ring_polygon(h, ops[i].ring);
        GEOSGeometry *r = ops[i].op == 1   ? GEOSUnionPrec_r(h, acc, g, 1.0)
                          : ops[i].op == 2 ? GEOSIntersectionPrec_r(h, acc, g, 1.0)
                                           : GEOSDifferencePrec_r(h, acc, g, 1.0);
        // Both inputs go before the null test, so a failed step leaves nothing allocated.
        GEOSGeom_destroy_r(h, acc);
        GEOSGeom_destroy_r(h, g);
        acc = r;
        if (acc == nullptr)
            return nullptr;
    }
    return acc;
}

double perimeter(GEOSContextHandle_t h, const GEOSGeometry *g)
{
    double len = 0;
    GEOSLength_r(h, g, &len);
    return len;
}

// The precision mode is set without any handle, so each test switches it on for itself and puts
// the normal mode back for whatever runs next.
class CopDoCorpus : public ::testing::Test {
protected:
    void SetUp() override { mat__cop_set_ultra_hi_prec(); }
    void TearDown() override { mat__cop_set_normal_prec(); }
};

// The rings are moved back to the unshifted position, while the bytes are the raw records as
// returned, so bytes compare only between runs with the same shift.
struct outcome {
    int status = -1;
    std::vector<ring> rings;
    std::vector<unsigned char> bytes;
    std::string problems; /* what the result validator finds (cop_validate.h) */
};

outcome run(const std::vector<operand> &ops, long long dx, long long dy, cop_setup *setup = nullptr)
{
    outcome out;
    std::vector<cont_op> cops = engine_ops(ops, dx, dy);
    mat_cont_struc *res = nullptr;
    out.status = mat__cop_do(cops.data(), (int)cops.size(), &res, setup);
    if (res != nullptr) {
        std::vector<ring> rs = rings_of(res);
        for (ring &r : rs)
            for (xy &p : r.pts) {
                // Taking the shift off again lets a moved run be compared with the same GEOS
                // result as an unmoved one.
                p.x -= (double)dx;
                p.y -= (double)dy;
            }
        out.rings = rs;
        // The validator sees the engine's own records at their shifted position, not the rings
        // moved back above.
        out.problems = cop_valid::problems(res);
        // A contour header carries its total record count; a lone polygon takes its edges plus
        // two, so a square of 4 edges is 6 records.
        const int n = mat_cont_is_cont(res) ? res[0].e.hdr.nrec : res[0].e.poly.nedge + 2;
        out.bytes.assign((const unsigned char *)res, (const unsigned char *)(res + n));
        mat__cont_free(res);
    }
    free_ops(cops);
    return out;
}

/* Island and hole counts split our rings into loops where they pass a
 * vertex twice or touch one of their own edges (a hole walked into the
 * outline), so they compare with GEOS's on every list. */
void check_against_geos(Geos &G, const std::vector<operand> &ops, const outcome &got, bool rect_only, int list)
{
    // A failed ASSERT leaves only this function, so the callers test HasFailure() themselves
    // before going on.
    ASSERT_EQ(got.status, 0) << "list " << list;
    GEOSGeometry *want = expected(G.h, ops);
    if (want == nullptr) /* GEOS's overlay gave up on this list: no oracle */
        return;
    GEOSGeometry *ours = region(G.h, got.rings);
    GEOSGeometry *sym = GEOSSymDifference_r(G.h, want, ours);
    double sym_area = 0, a_want = 0, a_ours = 0;
    GEOSArea_r(G.h, sym, &sym_area);
    GEOSArea_r(G.h, want, &a_want);
    GEOSArea_r(G.h, ours, &a_ours);
    // Rectangles with whole-number corners meet only at whole-number points, so nothing is rounded
    // and the regions must coincide. Slanted edges cross between grid points and each side rounds
    // in its own way, so only the areas are compared, within half a unit per unit of outline:
    // 20000 for a square of side 10000.
    if (rect_only)
        EXPECT_LT(sym_area, 1e-6) << "list " << list;
    else
        EXPECT_LE(fabs(a_want - a_ours), 0.5 * perimeter(G.h, want) + 1e-6) << "list " << list;
    const counts cw = count_geos(G.h, want), co = count_loops(got.rings);
    EXPECT_EQ(co.islands, cw.islands) << "list " << list;
    EXPECT_EQ(co.holes, cw.holes) << "list " << list;
    for (const ring &r : got.rings)
        EXPECT_EQ(signed_area(r.pts) < 0, r.island) << "list " << list;
    EXPECT_EQ(got.problems, "") << "list " << list;
    // HasFailure() covers the whole test so far, so a mismatch the caller found earlier on this
    // list also prints the operands and rings.
    if (::testing::Test::HasFailure()) {
        std::string text;
        for (const operand &o : ops) {
            text += "op " + std::to_string(o.op) + ":";
            for (const xy &p : o.ring)
                text += " " + std::to_string((long long)p.x) + "," + std::to_string((long long)p.y);
            text += "\n";
        }
        for (const ring &r : got.rings) {
            text += r.island ? "island:" : "hole:";
            for (const xy &p : r.pts)
                text += " " + std::to_string((long long)p.x) + "," + std::to_string((long long)p.y);
            text += "\n";
        }
        ADD_FAILURE() << "list " << list << "\n" << text;
    }
    GEOSGeom_destroy_r(G.h, want);
    GEOSGeom_destroy_r(G.h, ours);
    GEOSGeom_destroy_r(G.h, sym);
}

TEST_F(CopDoCorpus, RandomListsAgreeWithGeos)
{
    Geos G;
    std::mt19937_64 rng(20261215);
    const int lists = cop_test_count(2000, 150);
    // A copy, not a reference: the counters keep running, and only the difference belongs to this
    // test.
    mat_cop_try_stats before = *mat_cop_tries();
    for (int k = 0; k < lists; k++) {
        const bool rect_only = k % 2 == 0;
        const std::vector<operand> ops = random_list(G.h, rng, rect_only);
        check_against_geos(G, ops, run(ops, 0, 0), rect_only, k);
        if (::testing::Test::HasFailure())
            return;
    }
    const mat_cop_try_stats &now = *mat_cop_tries();
    RecordProperty("failed_tries", (int)(now.tries - before.tries));
    RecordProperty("last_try", (int)(now.last_try - before.last_try));
    // Failed tries are merely recorded, but no list may raise the last_try counter.
    EXPECT_EQ(now.last_try - before.last_try, 0);
}

TEST_F(CopDoCorpus, TranslatedRepeatedAndUnindexedRunsAgree)
{
    Geos G;
    std::mt19937_64 rng(77);
    const int lists = cop_test_count(300, 40);
    cop_setup no_grid;
    mat__cop_default_setup(&no_grid);
    no_grid.grid = 0;
    for (int k = 0; k < lists; k++) {
        const bool rect_only = k % 2 == 0;
        const std::vector<operand> ops = random_list(G.h, rng, rect_only);
        const outcome a = run(ops, 0, 0), b = run(ops, 0, 0);
        ASSERT_EQ(a.status, 0);
        EXPECT_EQ(a.bytes, b.bytes) << "list " << k;
        // Moves x up and y down by 268435456, which still leaves every coordinate within int. Only
        // this run goes to GEOS; the unmoved one is held against its repeat and the run without
        // the grid.
        const outcome far = run(ops, 1LL << 28, -(1LL << 28));
        check_against_geos(G, ops, far, rect_only, k);
        const outcome flat = run(ops, 0, 0, &no_grid);
        ASSERT_EQ(flat.status, 0);
        double a1 = 0, a2 = 0;
        for (const ring &r : a.rings)
            a1 += signed_area(r.pts);
        for (const ring &r : flat.rings)
            a2 += signed_area(r.pts);
        // Islands count negative and holes positive, so the sums compare net area. Bytes are not
        // compared here, which leaves the two runs free to order their records differently.
        EXPECT_EQ(a1, a2) << "list " << k;
        EXPECT_EQ(count_loops(a.rings).islands, count_loops(flat.rings).islands);
        EXPECT_EQ(count_loops(a.rings).holes, count_loops(flat.rings).holes);
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace
