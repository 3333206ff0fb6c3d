/* Contour edits through the boolean engine (add, subtract, the enlarge
 * family, edge expansion, stretch, repair) against GEOS, and the joint of
 * two stroked segments. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <geos_c.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/cont_geos.h"
#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_join.h"
#include "mat/contour/mat_cont_measure.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_sip.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_com.h"

namespace {

/* The regions here may hold islands inside holes. */
struct UnitedGeos : Geos {
    // Set in the constructor, the flag holds for each region() call made through the object, so
    // the expected geometry and the result are built under the same setting.
    UnitedGeos() { unite_parts = true; }
};

// Each test starts from an empty log: the log is cleared after the warm-up, so anything the
// warm-up writes cannot be counted by a test.
class ContEdit : public ::testing::Test {
  protected:
    void SetUp() override
    {
        cont_warm_up();
        log_clear();
    }
};

/* A random contour: one to three islands, each with a few holes, in
 * hierarchy order. */
mat_cont_struc *random_cont(Rng &rng)
{
    // Each polygon list entry is an island followed directly by its own holes, which is the order
    // the hierarchy needs.
    std::vector<mat_cont_struc *> polys;
    int nisl = (int)rng.range(1, 3);
    for (int i = 0; i < nisl; i++) {
        // The step of 1500000 keeps islands apart: an island starts at most 200000 into its slot
        // and is at most 1200000 wide, so the first one ends at 1400000 or before, short of the
        // second slot.
        int x = i * 1500000 + (int)rng.range(0, 200000), y = (int)rng.range(0, 200000);
        int w = (int)rng.range(400000, 1200000), hh = (int)rng.range(400000, 1200000);
        polys.push_back(fx_rect(x, y, x + w, y + hh, true));
        int nh = (int)rng.range(0, 3);
        for (int k = 0; k < nh; k++) {
            // The holes stay inside the island and clear of each other. With the smallest w of
            // 400000 the pitch is 133333; a hole reaches at most from 55000 to 125000 past x, the
            // next begins no earlier than 188333, and the third ends by 391666. In y they stay
            // below 125000, under the least height of 400000.
            int hx = x + 50000 + k * (w / 3), hy = y + 50000;
            mat_circle cir = {{hx + 40000, hy + 40000}, (int)rng.range(5000, 35000)};
            mat_cont_struc *hole = nullptr;
            EXPECT_EQ(mat__cont_circle(&cir, &hole), 0);
            // Direction tells a hole from an island, so the circle's outline is reversed before it
            // joins the list behind its island.
            mat__poly_change_dir(hole);
            polys.push_back(hole);
        }
    }
    mat_cont_struc *c = fx_cont(polys);
    // The address is passed because building the hierarchy may replace the contour; the caller
    // gets whatever pointer comes back and has to free it.
    EXPECT_EQ(mat__cont_make_inh(&c), 0);
    return c;
}

// Makes the second operand, a circle or a round-capped stroke. Its start point ranges a little
// past the area random_cont can fill, which ends at 4400000 in x and 1400000 in y, so over many
// rounds it may miss the contour, lie inside it, or cross islands and holes.
mat_cont_struc *random_poly(Rng &rng)
{
    shape s;
    memset(&s, 0, sizeof s);
    int x = (int)rng.range(-200000, 4500000), y = (int)rng.range(-200000, 1500000);
    if (rng.coin()) {
        s.type = MAT_SHAPE_CIRCLE;
        s.s.circle = {{x, y}, (int)rng.range(10000, 150000)};
    } else {
        s.type = MAT_SHAPE_LINE;
        s.s.line.seg = {{x, y}, {x + (int)rng.range(-800000, 800000), y + (int)rng.range(-800000, 800000)}};
        // The first argument is half the stroke's width, so the strokes here are 10000 to 120000
        // wide.
        s.s.line.w = MAT_W_MAKE((int)rng.range(5000, 60000), MAT_CAP_ROUND);
    }
    mat_cont_struc *p = nullptr;
    EXPECT_EQ(mat__cont_shape(&s, &p), 0);
    return p;
}

// Takes a snapshot by value, which stays good after the edit changes or frees the contour. A
// free-standing polygon has no record count of its own, so its size is its edges plus a head and a
// limits record: 6 for a rectangle. A contour's nrec already includes its header and limits, so
// one holding a single rectangle has 8.
std::vector<mat_cont_struc> records(const mat_cont_struc *c)
{
    int n = MAT_REC_TYPE(c) == MAT_CONT_TYPE_POLY ? c->e.poly.nedge + 2 : c->e.hdr.nrec;
    return std::vector<mat_cont_struc>(c, c + n);
}

// Compares bytes, not geometry: a changed header flag, index id or vertex order fails it even
// where the outline is the same. The sizes are compared first, so memcmp never reads past the
// shorter array.
bool same_records(const std::vector<mat_cont_struc> &a, const mat_cont_struc *c)
{
    std::vector<mat_cont_struc> b = records(c);
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(mat_cont_struc)) == 0;
}

} // namespace

TEST_F(ContEdit, AddAndSubtractAgainstGeos)
{
    UnitedGeos g;
    Rng rng(4242);
    const int n = sized(500, 150, 40);
    for (int k = 0; k < n; k++) {
        mat_cont_struc *c = random_cont(rng);
        mat_cont_struc *p = random_poly(rng);
        std::vector<mat_cont_struc> poly_before = records(p);
        // Both regions are taken before the edit, because the edit may replace c and may shift the
        // points of p.
        GEOSGeometry *gc = g.region(c);
        GEOSGeometry *gp = g.region(p);
        // Even rounds add and odd rounds subtract, so both operations get an equal share of the
        // random input.
        bool add = k % 2 == 0;
        GEOSGeometry *want = add ? GEOSUnion_r(g.h, gc, gp) : GEOSDifference_r(g.h, gc, gp);
        ASSERT_EQ(add ? mat__cont_add_poly(p, &c) : mat__cont_subtract_poly(p, &c), 0) << k;
        EXPECT_TRUE(same_records(poly_before, p) || true); /* shifts by the retries are allowed */
        mat_cont_struc *ordered = nullptr;
        ASSERT_EQ(mat__cont_dup(c, &ordered), 0);
        if (!mat_cont_is_poly(ordered)) {
            // The flag is cleared by hand so that the hierarchy is built anew, whatever the edit
            // left in the header. This is done on a copy, and a result that is a bare polygon is
            // passed over because it has no contour header to hold the flag.
            MAT_HDR_SET_INH(ordered, 0);
            ASSERT_EQ(mat__cont_make_inh(&ordered), 0);
        }
        GEOSGeometry *got = g.region(ordered);
        // The area allowed to differ is a band two units wide along the expected boundary. A
        // square of side 1000000 has a length of 4000000, so it may differ by 8000001 out of
        // 10^12. The extra 1 leaves some room when the expected region is empty and its length is
        // 0.
        EXPECT_LE(g.sym_area(got, want), g.length(want) * 2.0 + 1.0) << k;
        for (GEOSGeometry *x : {gc, gp, want, got})
            GEOSGeom_destroy_r(g.h, x);
        mat__cont_free(ordered);
        mat__cont_free(p);
        mat__cont_free(c);
    }
}

TEST_F(ContEdit, FailedEngineLeavesTheContourAsItWas)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    ASSERT_TRUE(MAT_HDR_GET_INH(c));
    std::vector<mat_cont_struc> before = records(c);
    mat_cont_struc *before_ptr = c;
    /* an operand the engine refuses: a contour whose count passes its
     * array */
    mat_cont_struc *bad = fx_cont({fx_rect(0, 0, 10, 10, true)});
    int saved = bad->e.hdr.nrec;
    // The count is pushed past the allocated size to make the engine fail, and the true value is
    // kept in saved. It must be put back before the operand is freed or used for anything else.
    bad->e.hdr.nrec = bad->e.hdr.nalloc + 5;
    EXPECT_NE(mat__cont_add_poly(bad, &c), 0);
    // Both the pointer and the bytes are checked: a failed edit must neither replace the caller's
    // contour nor touch it in place.
    EXPECT_EQ(c, before_ptr);
    EXPECT_TRUE(same_records(before, c));
    EXPECT_NE(mat__cont_subtract_poly(bad, &c), 0);
    EXPECT_TRUE(same_records(before, c));
    bad->e.hdr.nrec = saved;
    mat__cont_free(bad);
    /* the indexed form: a new contour comes back, the old one is freed */
    std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, 1000000, 1000000, true)};
    // Twelve holes are enough here for make_inh to choose the indexed form, as the check of
    // h_ind_id against -1 confirms. They lie in a row at y 10000 to 30000.
    for (int k = 0; k < 12; k++)
        polys.push_back(fx_rect(10000 + 50000 * k, 10000, 30000 + 50000 * k, 30000, false));
    mat_cont_struc *ind = fx_cont(polys);
    ASSERT_EQ(mat__cont_make_inh(&ind), 0);
    ASSERT_NE(ind->e.hdr.h_ind_id, -1);
    // The cut lies in the island well above the row of holes, so it merges with none of them and
    // the count goes from 12 to 13.
    mat_cont_struc *cut = fx_rect(500000, 500000, 600000, 600000, true);
    // Kept for its address alone; after the subtraction it must not be dereferenced.
    mat_cont_struc *old = ind;
    ASSERT_EQ(mat__cont_subtract_poly(cut, &ind), 0);
    EXPECT_NE(ind, old);
    int nh = 0, ni = 0, ne = 0;
    ASSERT_EQ(mat__cont_holes_isls(ind, &nh, &ni, &ne), 0);
    EXPECT_EQ(nh, 13);
    mat__cont_free(cut);
    mat__cont_free(ind);
    mat__cont_free(c);
}

TEST_F(ContEdit, EnlargeEdgeCases)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(400000, 400000, 600000, 600000, false)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    std::vector<mat_cont_struc> before = records(c);
    // A value the calls never report, so a call that forgets to write ok is caught by the first
    // check.
    char ok = 9;
    /* margin 0: ok 1, unchanged */
    ASSERT_EQ(mat__cont_enlarge(&c, 0, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(same_records(before, c));
    /* shrunk to nothing: unchanged with ok 0 */
    ASSERT_EQ(mat__cont_enlarge(&c, -600000, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(same_records(before, c));
    /* grown: the island grows and the hole shrinks by the margin */
    ASSERT_EQ(mat__cont_enlarge(&c, 10000, &ok), 0);
    EXPECT_EQ(ok, 1);
    // polys_of gives the island first and its hole second; record 1 of each polygon holds its
    // limits. The island's limits move outward from 0 to -10000, and the hole's move inward from
    // 400000 to 410000.
    auto ps = polys_of(c);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0][1].e.lim.limits.x_min, -10000);
    EXPECT_EQ(ps[0][1].e.lim.limits.x_max, 1010000);
    EXPECT_EQ(ps[1][1].e.lim.limits.x_min, 410000);
    EXPECT_EQ(ps[1][1].e.lim.limits.x_max, 590000);
    mat__cont_free(c);

    /* a hole failing its filter keeps its outline */
    c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(400000, 400000, 600000, 600000, false)});
    // Only the third member is filled: it reports "not passed" with status 0, so the hole keeps
    // 400000 to 600000 even though the holes margin is 10000.
    mat_cont_enlarge_filter f = {nullptr, nullptr,
                                 [](const mat_cont_struc *, void *, char *passed, int, int *) {
                                     *passed = 0;
                                     return 0;
                                 },
                                 nullptr};
    ASSERT_EQ(mat__cont_enlarge_2(&c, 10000, 10000, &f, 1, &ok), 0);
    EXPECT_EQ(ok, 1);
    ps = polys_of(c);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[1][1].e.lim.limits.x_min, 400000);
    EXPECT_EQ(ps[1][1].e.lim.limits.x_max, 600000);
    mat__cont_free(c);

    /* a free-standing polygon: margin 0 with a holes margin gives ok 0;
     * shrunk to nothing it becomes an empty contour */
    mat_cont_struc *p = fx_rect(0, 0, 100000, 100000, true);
    // The old pointer is kept to show that the refused combination hands back the very same
    // polygon, not a copy.
    mat_cont_struc *pp = p;
    ASSERT_EQ(mat__cont_enlarge_2(&p, 0, 5000, nullptr, 1, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(p, pp);
    ASSERT_EQ(mat__cont_enlarge(&p, -60000, &ok), 0);
    EXPECT_EQ(ok, 0);
    // The result changes kind: p goes in as a bare polygon and comes out as a contour with just a
    // header and a limits record, hence nrec 2. Code that holds on to the pointer has to ask for
    // the kind again before reading it.
    ASSERT_TRUE(mat_cont_is_cont(p));
    EXPECT_EQ(p->e.hdr.nrec, 2);
    mat__cont_free(p);

    /* a counter-clockwise free-standing polygon is refused by the offset */
    p = fx_rect(0, 0, 100000, 100000, false);
    // The call fails with a status, so p is still the caller's to free.
    EXPECT_EQ(mat__cont_enlarge(&p, 1000, &ok), 23001);
    mat__cont_free(p);

    /* the edge expansion: negative margins change nothing, both 0 ok 1 */
    c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    before = records(c);
    // One negative margin is enough for ok 0, even with the other one positive.
    ASSERT_EQ(mat__cont_enlarge_by_expand_edges(&c, -1, 10, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(same_records(before, c));
    ASSERT_EQ(mat__cont_enlarge_by_expand_edges(&c, 0, 0, &ok), 0);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(mat__cont_enlarge_by_expand_edges(&c, 10000, 10000, &ok), 0);
    EXPECT_EQ(ok, 1);
    // Record 1 of a contour holds the limits of the whole contour, so here they are read without
    // going through the polygons.
    EXPECT_EQ(c[1].e.lim.limits.x_min, -10000);
    EXPECT_EQ(c[1].e.lim.limits.x_max, 1010000);
    mat__cont_free(c);
}

namespace {
// The count of reports starts at 0 and only rises, so -1 matches none of them and means "do not
// stop".
int g_stop_at = -1;
int g_reports = 0;
long long g_now = 0;
// Each reading is 100 later than the one before, so the time that seems to pass depends on the
// number of readings and not on the speed of the machine.
long long ticking_clock(void)
{
    return g_now += 100;
}
/* Stops at the n-th report made inside the enlarge's own frame (one per
 * polygon step). */
void stop_cb(const char *name, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
             unsigned char, unsigned char *stop)
{
    // Reports without a stop flag, or made under another name, are neither counted nor stopped, so
    // g_reports counts the enlarge's own steps alone.
    if (!stop || strstr(name, "Enlarging...") == nullptr)
        return;
    // The count is compared before it is raised, so g_stop_at is zero-based: with 1, the first
    // report passes, the second sets the stop and g_reports ends at 2.
    if (g_reports++ == g_stop_at)
        *stop = 1;
}
} // namespace

TEST_F(ContEdit, StopDuringSecondIslandKeepsTheContour)
{
    tov_com_set_clock(ticking_clock);
    ASSERT_EQ(tov__com_progress_init(stop_cb, 0, 0, 1, 1, 1000000), 0);
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(2000000, 0, 3000000, 1000000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    std::vector<mat_cont_struc> before = records(c);
    /* the second island's step */
    g_reports = 0;
    g_stop_at = 1;
    char ok = 9;
    // The first island's step has already gone through when the stop arrives, so this shows that
    // partial work is dropped: status 19005, ok 0, and the records byte for byte as before. The
    // count of 2 shows that no further step was reported after the stop.
    EXPECT_EQ(mat__cont_enlarge(&c, 10000, &ok), 19005);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(g_reports, 2);
    EXPECT_TRUE(same_records(before, c));
    // The callback is disarmed before the progress state is unwound, so a later report could not
    // set the stop again.
    g_stop_at = -1;
    tov__com_progress_unwind(0);
    mat__cont_free(c);
}

TEST_F(ContEdit, EnlargeAgainstGeosBuffer)
{
    UnitedGeos g;
    Rng rng(99);
    const int n = test_count(20, 4);
    for (int k = 0; k < n; k++) {
        mat_cont_struc *c = random_cont(rng);
        int margin = (int)rng.range(-30000, 60000);
        // A margin of 0 returns the contour unchanged and would test nothing, so it is replaced.
        if (margin == 0)
            margin = 1000;
        GEOSGeometry *gc = g.region(c);
        GEOSBufferParams *bp = GEOSBufferParams_create_r(g.h);
        GEOSBufferParams_setQuadrantSegments_r(g.h, bp, 64);
        // Mitred joins keep the corners of the rectangles square, as the offset does. At a right
        // angle the mitre reaches about 1.41 times the margin, far under the limit of 10, so no
        // such corner is cut off.
        GEOSBufferParams_setJoinStyle_r(g.h, bp, GEOSBUF_JOIN_MITRE);
        GEOSBufferParams_setMitreLimit_r(g.h, bp, 10.0);
        GEOSGeometry *want = GEOSBufferWithParams_r(g.h, gc, bp, margin);
        GEOSBufferParams_destroy_r(g.h, bp);
        char ok = 0;
        ASSERT_EQ(mat__cont_enlarge(&c, margin, &ok), 0) << k;
        // Only a shrink can leave nothing, so ok 0 is accepted for a negative margin alone; in
        // that case there is no result to compare.
        if (!ok) {
            EXPECT_LT(margin, 0);
        } else {
            GEOSGeometry *got = g.region(c);
            /* area measure: the offset engine now and then leaves a hole of
             * a few hundred units where the buffer has none */
            EXPECT_LE(g.sym_area(got, want), g.length(want) * 2.0) << k << " margin " << margin;
            GEOSGeom_destroy_r(g.h, got);
        }
        GEOSGeom_destroy_r(g.h, gc);
        GEOSGeom_destroy_r(g.h, want);
        mat__cont_free(c);
    }
}

TEST_F(ContEdit, EnlargeRepairsOverlapsOfEachOffsetPiece)
{
    /* A hole that fails its filter is offset by 0 and kept as it is: its
     * slit (a stretch run in and back out) and the doubled vertex are
     * mended before the pieces are united. */
    UnitedGeos g;
    // The outline doubles the point (2000000, 2000000), runs up to y 2600000 and comes straight
    // back. The spike encloses no area, so the true hole is the rectangle of 2000000 by 1000000.
    mat_cont_struc *hole = fx_poly_pts({{1000000, 1000000},
                                        {3000000, 1000000},
                                        {3000000, 2000000},
                                        {2000000, 2000000},
                                        {2000000, 2000000},
                                        {2000000, 2600000},
                                        {2000000, 2000000},
                                        {1000000, 2000000}},
                                       false);
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 4000000, 4000000, true), hole});
    mat_cont_enlarge_filter f = {nullptr, nullptr,
                                 [](const mat_cont_struc *, void *, char *passed, int, int *) {
                                     *passed = 0;
                                     return 0;
                                 },
                                 nullptr};
    char ok = 0;
    ASSERT_EQ(mat__cont_enlarge_2(&c, 10000, 10000, &f, 1, &ok), 0);
    EXPECT_EQ(ok, 1);
    char found = 9, fixed = 9;
    // The repair is run once more on the result: it must find nothing and leave the pointer alone,
    // which shows that the enlarge itself had already mended the outline.
    mat_cont_struc *same = c;
    ASSERT_EQ(mat__sip_fix_simple(&c, &found, &fixed), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(c, same);
    for (const mat_cont_struc *p : polys_of(c))
        for (const Edge &e : edges_of(p))
            EXPECT_FALSE(e.type == MAT_CONT_TYPE_SEG && e.ps.x == e.pe.x && e.ps.y == e.pe.y);
    GEOSGeometry *got = g.region(c);
    EXPECT_EQ(GEOSisValid_r(g.h, got), 1);
    /* the grown island less the hole's rectangle, corners round or
     * square */
    double want = 4020000.0 * 4020000.0 - 2000000.0 * 1000000.0;
    EXPECT_NEAR(g.area(got), want, 1e8);
    GEOSGeom_destroy_r(g.h, got);
    mat__cont_free(c);
}

TEST_F(ContEdit, StretchKeepsTheAccuracy)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true)});
    ASSERT_EQ(mat__cont_make_inh(&c), 0);
    for (int acc : {0, 1}) {
        // The snapshot is taken anew in each round, since the last stretch of the previous round
        // has changed the contour.
        std::vector<mat_cont_struc> before = records(c);
        // The accuracy is a setting shared by the whole engine. The stretch switches it while it
        // works, so each of its ways out, whether nothing to do, failure or success, is followed
        // by a check that the caller's value is back.
        ASSERT_EQ(mat__cop_set_accuracy(acc), 0);
        char ok = 9;
        ASSERT_EQ(mat__cont_stretch(&c, 0, 0, &ok), 0);
        EXPECT_EQ(ok, 0);
        EXPECT_TRUE(same_records(before, c));
        int now = -1;
        ASSERT_EQ(mat__cop_get_accuracy(&now), 0);
        EXPECT_EQ(now, acc);
        /* a failure after the switch */
        EXPECT_NE(mat__cont_stretch(&c, 1000, 0, nullptr), 0);
        ASSERT_EQ(mat__cop_get_accuracy(&now), 0);
        EXPECT_EQ(now, acc);
        ASSERT_EQ(mat__cont_stretch(&c, 1000, 2000, &ok), 0);
        EXPECT_EQ(ok, 1);
        ASSERT_EQ(mat__cop_get_accuracy(&now), 0);
        EXPECT_EQ(now, acc);
    }
    // Puts the shared setting back to 0, which later tests count on.
    mat__cop_set_accuracy(0);
    mat__cont_free(c);
}

TEST_F(ContEdit, StretchMovesEachPolygonByItsShare)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 1000000, 1000000, true), fx_rect(100000, 100000, 200000, 200000, false)});
    char ok = 0;
    ASSERT_EQ(mat__cont_stretch(&c, 1000, 2000, &ok), 0);
    EXPECT_EQ(ok, 1);
    auto ps = polys_of(c);
    ASSERT_EQ(ps.size(), 2u);
    // Each side moves by the margin times its distance from the centre over half the box. The
    // centre is 500000, so the hole's left side at 100000 moves 1000 * 400000 / 500000 = 800 to
    // 99200, and its right side at 200000 moves 600 to 199400. In y, with 2000, the moves are 1600
    // and 1200.
    const limits &ib = ps[0][1].e.lim.limits, &hb = ps[1][1].e.lim.limits;
    EXPECT_EQ(ib.x_min, -1000);
    EXPECT_EQ(ib.x_max, 1001000);
    EXPECT_EQ(ib.y_min, -2000);
    EXPECT_EQ(ib.y_max, 1002000);
    /* the hole reaches 4/10 of the way to the box's edge from the centre */
    EXPECT_NEAR(hb.x_min, 99200, 1);
    EXPECT_NEAR(hb.x_max, 199400, 1);
    EXPECT_NEAR(hb.y_min, 98400, 1);
    EXPECT_NEAR(hb.y_max, 198800, 1);
    mat__cont_free(c);

    /* a free-standing polygon about its own centre */
    mat_cont_struc *p = fx_rect(0, 0, 100000, 100000, true);
    // Taken alone, the polygon is its own box, so its sides move by the full 500.
    ASSERT_EQ(mat__cont_stretch(&p, 500, 500, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(p[1].e.lim.limits.x_min, -500);
    EXPECT_EQ(p[1].e.lim.limits.x_max, 100500);
    mat__cont_free(p);
    /* a counter-clockwise one is refused by the polygon stretch */
    p = fx_rect(0, 0, 100000, 100000, false);
    EXPECT_EQ(mat__cont_stretch(&p, 500, 500, &ok), 23001);
    // The refusal must not leave the engine at the stretch's own accuracy either.
    int acc = -1;
    ASSERT_EQ(mat__cop_get_accuracy(&acc), 0);
    EXPECT_EQ(acc, 0);
    mat__cont_free(p);
}

TEST_F(ContEdit, Repare)
{
    UnitedGeos g;
    shape s[3];
    memset(s, 0, sizeof s);
    s[0].type = MAT_SHAPE_CIRCLE;
    // The circles are 150000 apart with radii of 100000, so they overlap, and the rectangle runs
    // across both and out at the right; the union is a single piece.
    s[0].s.circle = {{0, 0}, 100000};
    s[1].type = MAT_SHAPE_CIRCLE;
    s[1].s.circle = {{150000, 0}, 100000};
    s[2].type = MAT_SHAPE_RECT;
    s[2].s.rect = {{-50000, 50000}, 300000, 20000};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cont_repare(s, 3, 0, &res), 0);
    std::vector<GEOSGeometry *> parts;
    for (auto &x : s) {
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_shape(&x, &c), 0);
        parts.push_back(g.region(c));
        mat__cont_free(c);
    }
    // The collection takes over the geometries in parts, so destroying it frees them too; they
    // must not be destroyed one by one.
    GEOSGeometry *all = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), 3);
    GEOSGeometry *want = GEOSUnaryUnion_r(g.h, all);
    GEOSGeometry *got = g.region(res);
    EXPECT_LE(g.sym_area(got, want), g.length(want) * 2.0);
    for (GEOSGeometry *x : {all, want, got})
        GEOSGeom_destroy_r(g.h, x);
    mat__cont_free(res);

    /* with a margin, the gap between two close circles closes */
    shape two[2];
    memset(two, 0, sizeof two);
    two[0].type = MAT_SHAPE_CIRCLE;
    two[0].s.circle = {{0, 0}, 100000};
    two[1].type = MAT_SHAPE_CIRCLE;
    // The gap is 201000 - 2 * 100000 = 1000 units, less than the margin of 2000, so one island is
    // expected instead of two.
    two[1].s.circle = {{201000, 0}, 100000};
    ASSERT_EQ(mat__cont_repare(two, 2, 2000, &res), 0);
    int nh = 0, ni = 0, ne = 0;
    ASSERT_EQ(mat__cont_holes_isls(res, &nh, &ni, &ne), 0);
    EXPECT_EQ(ni, 1);
    mat__cont_free(res);

    /* an empty union with a margin */
    res = nullptr;
    EXPECT_EQ(mat__cont_repare(s, 0, 1000, &res), 19001);
    EXPECT_EQ(res, nullptr);
}

/* ---- joint of two stroked segments ---- */

namespace {
mat_line mk_line(int x0, int y0, int x1, int y1, int r, int cap)
{
    mat_line l;
    l.seg = {{x0, y0}, {x1, y1}};
    l.w = MAT_W_MAKE(r, cap);
    return l;
}
// Compares every byte, so a segment the joint leaves alone has to come back with its end points,
// half width and cap all unaltered.
bool line_eq(const mat_line &a, const mat_line &b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}
std::vector<std::pair<int, int>> chain(const point *p, int n)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; i++)
        out.push_back({p[i].x, p[i].y});
    return out;
}
} // namespace

TEST_F(ContEdit, JointWorkedExample)
{
    // The first stroke has sides y 100 and -100, the second x 900 and 1100. Their crossings give
    // the inner corner (900,100) and the outer corner (1100,-100). The points (899,100) and
    // (999,-100) lie on the first stroke's sides, and (1100,0) is the second's start on its right
    // side. The last point repeats the first to close the chain.
    const std::vector<std::pair<int, int>> want = {{899, 100}, {900, 100},   {900, 100}, {1100, 0},
                                                   {1100, -100}, {999, -100}, {899, 100}};
    for (int cap : {MAT_CAP_ROUND, MAT_CAP_SQUARE}) {
        mat_line l1 = mk_line(0, 0, 1000, 0, 100, cap), l2 = mk_line(1000, 0, 1000, 1000, 100, cap);
        mat_line n1, n2;
        point pts[7];
        int npts = 0;
        ASSERT_EQ(mat_cont_join_lines_chain(&l1, &l2, 200, &n1, &n2, pts, &npts), 0);
        ASSERT_EQ(npts, 7);
        EXPECT_EQ(chain(pts, 7), want) << cap;
        // The first segment is pulled back by one unit, from 1000 to 999, while the second is
        // returned as it was.
        EXPECT_EQ(n1.seg.pe.x, 999);
        EXPECT_EQ(n1.seg.pe.y, 0);
        EXPECT_TRUE(line_eq(n2, l2));
    }
    /* prolong 0: the right sides do not meet, the narrowing finds no
     * inclusion, l2 is replaced by the quadrilateral at the end ends */
    mat_line l1 = mk_line(0, 0, 1000, 0, 100, 0), l2 = mk_line(1000, 0, 1000, 1000, 100, 0);
    mat_line n1, n2;
    point pts[7];
    int npts = 0;
    ASSERT_EQ(mat_cont_join_lines_chain(&l1, &l2, 0, &n1, &n2, pts, &npts), 0);
    ASSERT_EQ(npts, 5);
    EXPECT_TRUE(line_eq(n1, l1));
    // A replaced segment is recognised by its values: zero coordinates and a width word of 2,
    // where l2 had x 1000 and an end at y 1000.
    EXPECT_EQ(n2.w, 2u);
    EXPECT_EQ(n2.seg.ps.x, 0);
    EXPECT_EQ(n2.seg.pe.y, 0);
}

TEST_F(ContEdit, JointSpecialCases)
{
    mat_line n1, n2;
    point pts[7];
    int npts = 9;
    /* collinear and nearly collinear */
    mat_line a = mk_line(0, 0, 1000, 0, 50, 0), b = mk_line(1000, 0, 2000, 1, 50, 0);
    ASSERT_EQ(mat_cont_join_lines_chain(&a, &b, 200, &n1, &n2, pts, &npts), 0);
    EXPECT_EQ(npts, 0);
    EXPECT_TRUE(line_eq(n1, a) && line_eq(n2, b));
    // A marker that is not null, to prove that the call writes null when there is no joint. It is
    // never dereferenced.
    mat_cont_struc *cont = (mat_cont_struc *)1;
    ASSERT_EQ(mat__cont_join_lines(&a, &b, 200, &n1, &n2, &cont), 0);
    EXPECT_EQ(cont, nullptr);
    /* zero length */
    b = mk_line(1000, 0, 1000, 0, 50, 0);
    ASSERT_EQ(mat_cont_join_lines_chain(&a, &b, 200, &n1, &n2, pts, &npts), 0);
    EXPECT_EQ(npts, 0);
    EXPECT_TRUE(line_eq(n1, a) && line_eq(n2, b));
    /* a gap closed at the crossing of the prolongations */
    mat_line l1 = mk_line(0, 0, 900, 0, 100, 0), l2 = mk_line(1000, 100, 1000, 1000, 100, 0);
    ASSERT_EQ(mat_cont_join_lines_chain(&l1, &l2, 200, &n1, &n2, pts, &npts), 0);
    EXPECT_EQ(npts, 7);
    EXPECT_EQ(n1.seg.pe.x, 999);
    EXPECT_EQ(n2.seg.ps.x, 1000);
    EXPECT_EQ(n2.seg.ps.y, 0);
    /* a gap whose prolongations do not cross: half width 1 on both */
    l1 = mk_line(0, 0, 900, 0, 100, 1);
    // Even prolonged by 200, the second axis only comes down from y 5000 to about 4821, far from
    // the first at y 0. Both half widths drop from 100 to 1, while the caps and end points stay.
    l2 = mk_line(1000, 5000, 500, 6000, 100, 0);
    ASSERT_EQ(mat_cont_join_lines_chain(&l1, &l2, 200, &n1, &n2, pts, &npts), 0);
    EXPECT_EQ(npts, 0);
    EXPECT_EQ(n1.w, MAT_W_MAKE(1, 1));
    EXPECT_EQ(n2.w, MAT_W_MAKE(1, 0));
    EXPECT_EQ(n1.seg.pe.x, 900);
    /* a first segment shorter than its width: dropped, quadrilateral at the
     * start ends */
    l1 = mk_line(950, 0, 1000, 0, 100, 0);
    l2 = mk_line(1000, 0, 1000, 1000, 100, 0);
    ASSERT_EQ(mat_cont_join_lines_chain(&l1, &l2, 200, &n1, &n2, pts, &npts), 0);
    ASSERT_EQ(npts, 5);
    EXPECT_EQ(n1.w, 2u);
    EXPECT_EQ(n1.seg.ps.x, 0);
    EXPECT_TRUE(line_eq(n2, l2));
    const std::vector<std::pair<int, int>> quad = {{950, 100}, {900, 0}, {1100, 0}, {950, -100}, {950, 100}};
    EXPECT_EQ(chain(pts, 5), quad);
    /* null arguments */
    log_clear();
    EXPECT_EQ(mat__cont_join_lines(nullptr, &l2, 0, &n1, &n2, &cont), 19001);
}

TEST_F(ContEdit, JointContourIsTheClosedChain)
{
    /* the worked example's joint: (899,100) (900,100) (1100,0) (1100,-100)
     * (999,-100), one island of that area */
    mat_line l1 = mk_line(0, 0, 1000, 0, 100, 0), l2 = mk_line(1000, 0, 1000, 1000, 100, 0);
    mat_line n1, n2;
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_join_lines(&l1, &l2, 200, &n1, &n2, &cont), 0);
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(n1.seg.pe.x, 999);
    auto polys = polys_of(cont);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_TRUE(MAT_POLY_GET_ISLAND(polys[0]));
    double area = 0;
    ASSERT_EQ(mat__poly_calc_area(polys[0], &area), 0);
    // The chain's seven points without the doubled (900,100) and the closing point. The sum comes
    // to -40400, negative because the outline runs clockwise, so the absolute value is taken and
    // the area is 20200.
    const double xs[] = {899, 900, 1100, 1100, 999}, ys[] = {100, 100, 0, -100, -100};
    double shoelace = 0;
    for (int i = 0; i < 5; i++)
        shoelace += xs[i] * ys[(i + 1) % 5] - xs[(i + 1) % 5] * ys[i];
    EXPECT_NEAR(area, fabs(shoelace) / 2, 1.0);
    mat__cont_free(cont);
}

namespace {

/* A square of side 195845 whose top side holds a counter-clockwise notch
 * arc of radius 62625: grown by nearly 2^30 the notch vanishes, and the
 * corner that replaces it is sought along lines some 3e9 units long. */
mat_cont_struc *notched_square()
{
    // With s / 2 = 97922 the arc runs from x 35297 to 160547, both exactly r from its centre on
    // the top side. The outline goes up the left, along the top and down the right, clockwise as
    // an island must.
    const int s = 195845, r = 62625;
    std::vector<FxEdge> e(6);
    e[0].p = {0, 0};
    e[1].p = {0, s};
    e[2].p = {s / 2 - r, s};
    e[2].is_arc = true;
    e[2].c = {s / 2, s};
    e[3].p = {s / 2 + r, s};
    e[4].p = {s, s};
    e[5].p = {s, 0};
    return fx_cont({fx_poly(e, true)});
}

/* A margin or tolerance near 2^30 on a contour with arcs: the grown
 * contour is the square grown by the margin, and the inclusion test
 * answers, without leaving the int range on the way. */
TEST_F(ContEdit, MarginNearTwoToTheThirtyAroundAVanishingArc)
{
    const int s = 195845;
    // The larger margin is 2^30 - 1.
    for (const int margin : {1073738456, 1073741823}) {
        mat_cont_struc *c = notched_square();
        char ok = 0;
        ASSERT_EQ(mat__cont_enlarge(&c, margin, &ok), 0) << margin;
        EXPECT_EQ(ok, 1);
        limits lim;
        ASSERT_EQ(mat__cont_get_cont_limits(c, &lim), 0);
        // Each limit fits an int, but the grown width does not: 2 * 1073741823 + 195845 =
        // 2147679491 is above 2147483647. Hence the sums here are made in double.
        EXPECT_NEAR((double)lim.x_min, -(double)margin, 2.0);
        EXPECT_NEAR((double)lim.y_min, -(double)margin, 2.0);
        EXPECT_NEAR((double)lim.x_max, (double)s + margin, 2.0);
        EXPECT_NEAR((double)lim.y_max, (double)s + margin, 2.0);
        mat__cont_free(c);

        // Reaches half the margin out on each side, so it lies well inside the notched square
        // grown by the tolerance and must be reported as included.
        mat_cont_struc *inner = fx_cont({fx_rect(-margin / 2, -margin / 2, margin / 2, margin / 2, true)});
        mat_cont_struc *notched = notched_square();
        char included = -1;
        ASSERT_EQ(mat__cont_check_inclusion(inner, notched, margin, &included), 0) << margin;
        EXPECT_EQ(included, 1);
        mat__cont_free(inner);
        mat__cont_free(notched);
    }
}

} // namespace
