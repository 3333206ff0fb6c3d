/*
 * Pattern fill: arguments, pattern preparation, margins, the direct grid
 * with its border-copy classification, cutting and clipping, and the frame
 * strips, checked against GEOS regions of the shapes and islands.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "mat/contour/cont_geos.h"
#include "mat/mat_test_fixtures.h"
#include "mat/plan/mat_pat.h"
#include "mat/plan/mat_pat_int.h"
#include "support/case_count.h"
#include "support/log_recorder.h"
#include "tov/tov_com.h"

namespace {

// Builds small islands and patterns by hand, runs the pattern fill or one of its inner steps on
// them, and checks what comes back by area or byte by byte. The shape makers and grid_pattern
// supply the pattern, constraints sets the options, and run calls mat__pat into a Fill, which owns
// the returned arrays. gshape, gunion and area_outside turn shapes into GEOS regions, so that a
// test can measure how much of a fill lies where it must not. Geometries and contours are freed by
// hand, while a Fill frees its arrays on reuse and at scope end.
shape circle(int x, int y, int r)
{
    shape s;
    // The tests compare shapes with memcmp over sizeof(shape), so the bytes a circle doesn't use
    // need a fixed value as well.
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = {{x, y}, r};
    return s;
}

shape rect(int x, int y, int w, int h)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_RECT;
    s.s.rect = {{x, y}, w, h};
    return s;
}

shape line(int x0, int y0, int x1, int y1, int r, int cap)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg = {{x0, y0}, {x1, y1}};
    // Radius and cap share one int here; gshape takes them apart again with MAT_W_GET_R and
    // MAT_W_GET_CAP.
    s.s.line.w = MAT_W_MAKE(r, cap);
    return s;
}

/* A full circle as a polygon of two arcs (island clockwise, hole not). */
mat_cont_struc *disk(int cx, int cy, int r, bool island)
{
    // An edge holds its start point and ends where the next one starts, so a runs from the top to
    // the bottom and b back up. Both arcs must turn the same way, as the polygon's role requires.
    FxEdge a, b;
    a.p = {cx, cy + r};
    a.is_arc = true;
    a.c = {cx, cy};
    a.cw = island;
    b.p = {cx, cy - r};
    b.is_arc = true;
    b.c = {cx, cy};
    b.cw = island;
    return fx_poly({a, b}, island);
}

/* A one-edge full-circle hole. */
mat_cont_struc *one_arc_hole(int cx, int cy, int r)
{
    // With a single edge the start is also the end, and the arc covers the whole circle.
    FxEdge a;
    a.p = {cx + r, cy};
    a.is_arc = true;
    a.c = {cx, cy};
    a.cw = false;
    return fx_poly({a}, false);
}

/* n x n shapes at `pitch`, cycling circles, RECTs and lines of both caps;
 * the first circle puts the box's lower-left corner at (0, 0). */
std::vector<shape> grid_pattern(int n, int pitch)
{
    std::vector<shape> v;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            // For a pitch of 600 this gives circles of radius 200, rectangles of 400 by 300 and
            // lines of radius 60. k = 2 and k = 3 both give lines that differ just in their cap.
            const int x = i * pitch + pitch / 2, y = j * pitch + pitch / 2, k = (i + j) % 4;
            if (k == 0)
                v.push_back(circle(x, y, pitch / 3));
            else if (k == 1)
                v.push_back(rect(x - pitch / 3, y - pitch / 4, 2 * pitch / 3, pitch / 2));
            else
                v.push_back(line(x - pitch / 4, y - pitch / 8, x + pitch / 4, y + pitch / 8, pitch / 10, k == 3));
        }
    // For a pitch of 600 the radius grows from 200 to 300 around (300, 300), so the circle touches
    // x = 0 and y = 0. Tests that compare a fill with the pattern's own coordinates need this
    // corner at the origin.
    v[0] = circle(pitch / 2, pitch / 2, pitch / 2);
    return v;
}

// Owns the two arrays that mat__pat returns, each with the count needed to free it. release leaves
// null and 0 behind, so the destructor doesn't hand over arrays that are already freed. st starts
// at -1 so that a fill not yet run can't pass for a success.
struct Fill {
    int st = -1;
    shape *fill = nullptr, *border = nullptr;
    int n_fill = 0, n_border = 0;
    ~Fill() { release(); }
    void release()
    {
        mat_pat_free_shapes(fill, n_fill);
        mat_pat_free_shapes(border, n_border);
        fill = border = nullptr;
        n_fill = n_border = 0;
    }
};

// The frame widths stay 0 from the memset, so a test that wants frame strips has to set cont_frame
// or island_frame itself. The defaults of 1000 leave outlines and holes where they are.
pat_const constraints(int cm = 1000, int im = 1000, char keep = 0, char cut = 0)
{
    pat_const c;
    memset(&c, 0, sizeof c);
    c.cont_margin = cm;
    c.island_margin = im;
    c.keep_partial = keep;
    c.cut_border = cut;
    return c;
}

// Frees the previous result first, so one Fill can serve several calls in a row without losing
// arrays. The pattern points straight at the caller's shapes, which lets a test see whether the
// fill wrote to them.
void run(Fill &f, const mat_cont_struc *c, std::vector<shape> &shapes, int dx, int dy, const pat_const &pc,
         mat_pat_disp_fn disp = nullptr)
{
    f.release();
    pat p = {shapes.data(), (int)shapes.size(), dx, dy};
    f.st = mat__pat(c, &p, &pc, &f.fill, &f.n_fill, &f.border, &f.n_border, disp);
}

/* GEOS region of one shape: lines buffered with their caps, the rest
 * exact (circles as fine polygons). */
GEOSGeometry *gshape(Geos &g, const shape &s)
{
    // The geometry returned belongs to the caller, who has to destroy it.
    switch (s.type) {
    case MAT_SHAPE_LINE: {
        GEOSCoordSequence *q = GEOSCoordSeq_create_r(g.h, 2, 2);
        GEOSCoordSeq_setXY_r(g.h, q, 0, s.s.line.seg.ps.x, s.s.line.seg.ps.y);
        GEOSCoordSeq_setXY_r(g.h, q, 1, s.s.line.seg.pe.x, s.s.line.seg.pe.y);
        // The line string takes over the coordinate sequence, so q needs no freeing of its own.
        GEOSGeometry *l = GEOSGeom_createLineString_r(g.h, q);
        const int cap = MAT_W_GET_CAP(s.s.line.w) == MAT_CAP_SQUARE ? GEOSBUF_CAP_SQUARE : GEOSBUF_CAP_ROUND;
        GEOSGeometry *b = GEOSBufferWithStyle_r(g.h, l, MAT_W_GET_R(s.s.line.w), 32, cap, GEOSBUF_JOIN_ROUND, 5);
        GEOSGeom_destroy_r(g.h, l);
        return b;
    }
    case MAT_SHAPE_CIRCLE: {
        GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(g.h, s.s.circle.pc.x, s.s.circle.pc.y);
        // With 64 segments to a quarter circle, a segment spans about 1.4 degrees; for a radius of
        // 300 the polygon then misses the true arc by some 0.02 units.
        GEOSGeometry *b = GEOSBuffer_r(g.h, pt, s.s.circle.r, 64);
        GEOSGeom_destroy_r(g.h, pt);
        return b;
    }
    case MAT_SHAPE_RECT:
    case MAT_SHAPE_SQUARE: {
        double x0, y0, w, h;
        if (s.type == MAT_SHAPE_RECT) {
            x0 = s.s.rect.pll.x, y0 = s.s.rect.pll.y, w = s.s.rect.w, h = s.s.rect.h;
        } else {
            x0 = s.s.square.pc.x - s.s.square.r, y0 = s.s.square.pc.y - s.s.square.r;
            // r is half the side of a square, measured from its centre.
            w = h = 2.0 * s.s.square.r;
        }
        GEOSCoordSequence *q = GEOSCoordSeq_create_r(g.h, 5, 2);
        // GEOS wants a closed ring, hence a fifth point equal to the first.
        const double xs[5] = {x0, x0 + w, x0 + w, x0, x0}, ys[5] = {y0, y0, y0 + h, y0 + h, y0};
        for (unsigned i = 0; i < 5; i++)
            GEOSCoordSeq_setXY_r(g.h, q, i, xs[i], ys[i]);
        return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, q), nullptr, 0);
    }
    default:
        // A type without a case above is read as a contour, so a point shape must not be passed
        // in.
        return g.region(s.s.cont);
    }
}

// Unions the shapes so that overlapping parts count once in an area. The collection takes over the
// parts, and destroying it frees them; the result belongs to the caller.
GEOSGeometry *gunion(Geos &g, const shape *s, int n)
{
    std::vector<GEOSGeometry *> parts;
    for (int i = 0; i < n; i++)
        parts.push_back(gshape(g, s[i]));
    GEOSGeometry *c = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), (unsigned)parts.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
    return u;
}

// Zero means that a lies within the region. Callers compare the value with a small limit rather
// than with zero, because overlay results carry rounding.
double area_outside(Geos &g, const GEOSGeometry *a, const GEOSGeometry *region)
{
    GEOSGeometry *d = GEOSDifference_r(g.h, a, region);
    const double v = g.area(d);
    GEOSGeom_destroy_r(g.h, d);
    return v;
}

// Consumes its argument: the geometry is destroyed after measuring, so a caller can pass a
// temporary but must not use or destroy it afterwards.
double area_of(Geos &g, GEOSGeometry *a)
{
    const double v = g.area(a);
    GEOSGeom_destroy_r(g.h, a);
    return v;
}

/* Islands of 8,000 units: a plain square, and one with a square hole and a
 * circular hole. */
mat_cont_struc *square_island(bool holes)
{
    if (!holes)
        return fx_cont({fx_rect(0, 0, 8000, 8000, true)});
    // The rectangular hole measures 2,000 by 1,500 and the circle spans x from 4,300 to 6,700, so
    // the holes touch neither each other nor the outline.
    return fx_cont({fx_rect(0, 0, 8000, 8000, true), fx_rect(1500, 1500, 3500, 3000, false),
                    disk(5500, 5000, 1200, false)});
}

class PatFill : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        // The argument test counts logged checks, so entries from an earlier test must be gone.
        log_recorder::clear();
    }
};

/* ---- arguments ---- */

int disp_calls = 0;
// Counts its calls so that the test below can show that an empty contour doesn't get as far as the
// display callback.
int counting_disp(shape *, int)
{
    disp_calls++;
    return 0;
}

TEST_F(PatFill, BadArgumentsAreRefusedAndAnEmptyContourGivesNothing)
{
    mat_cont_struc *c = square_island(false);
    std::vector<shape> good = {circle(100, 100, 100), circle(9000, 9000, 100)};
    // Just the second shape becomes a point, so a check of the first shape alone would let the
    // pattern through.
    std::vector<shape> point_shape = good;
    point_shape[1].type = MAT_SHAPE_POINT;
    struct Case {
        std::vector<shape> shapes;
        int dx, n;
        pat_const pc;
    } cases[] = {
        {good, 2, 2, constraints()},
        {good, 10000, 0, constraints()},
        {point_shape, 10000, 2, constraints()},
        {good, 10000, 2, constraints(-1)},
        {good, 10000, 2, constraints(1000, -5)},
    };
    for (Case &k : cases) {
        Fill f;
        pat p = {k.shapes.data(), k.n, k.dx, 10000};
        f.st = mat__pat(c, &p, &k.pc, &f.fill, &f.n_fill, &f.border, &f.n_border, nullptr);
        EXPECT_EQ(f.st, MAT_PAT_ERR_CHECK);
        EXPECT_EQ(f.fill, nullptr);
    }
    // Two cases break this condition: dx = 2 is not above 2, and n = 0 is not above 0. The other
    // three are refused by different checks. The condition is matched as text, so rewording it in
    // the code under test means changing this string too.
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(pat) > 1000) &&pat->n_shapes>0 &&pat->dx>2 &&pat->dy>2"), 2);
    Fill f;
    pat p = {good.data(), 2, 10000, 10000};
    pat_const pc = constraints();
    // A missing output pointer is refused like any other bad argument.
    EXPECT_EQ(mat__pat(c, &p, &pc, nullptr, &f.n_fill, &f.border, &f.n_border, nullptr), MAT_PAT_ERR_CHECK);
    mat_cont_struc *empty = nullptr;
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    // A marker that the call must replace with null. It mustn't survive to the end of the scope,
    // where Fill's destructor would try to free it.
    f.fill = (shape *)(uintptr_t)0x55;
    f.n_fill = 9;
    disp_calls = 0;
    EXPECT_EQ(mat__pat(empty, &p, &pc, &f.fill, &f.n_fill, &f.border, &f.n_border, counting_disp), 0);
    EXPECT_EQ(f.fill, nullptr);
    EXPECT_EQ(f.border, nullptr);
    EXPECT_EQ(f.n_fill + f.n_border, 0);
    EXPECT_EQ(disp_calls, 0);
    mat__cont_free(empty);
    mat__cont_free(c);
}

/* ---- pattern preparation ---- */

TEST_F(PatFill, PatternIsLaidFromItsBoxCorner)
{
    mat_cont_struc *c = square_island(true);
    std::vector<shape> a = grid_pattern(20, 600), b = a;
    for (shape &s : b) /* the same pattern far up and right */
        ASSERT_EQ(mat_pat_move_shape(700000, 900000, &s, &s), 0);
    Fill fa, fb;
    // The pattern is about 12,000 units wide and the island 8,000, so no copy fits whole; without
    // keep_partial both fills would be empty and the comparison worthless.
    pat_const pc = constraints(1000, 1000, 1, 0);
    run(fa, c, a, 13000, 13000, pc);
    run(fb, c, b, 13000, 13000, pc);
    ASSERT_EQ(fa.st, 0);
    ASSERT_EQ(fb.st, 0);
    ASSERT_EQ(fa.n_fill, fb.n_fill);
    ASSERT_GT(fa.n_fill, 100);
    // Equal bytes include the coordinates, so the shift of 700,000 and 900,000 units must have
    // vanished from the result.
    for (int i = 0; i < fa.n_fill; i++)
        EXPECT_EQ(memcmp(&fa.fill[i], &fb.fill[i], sizeof(shape)), 0) << i;
    mat__cont_free(c);
}

TEST_F(PatFill, FinePatternsAreGroupedOnlyWithKeepPartial)
{
    shape one = circle(0, 0, 100);
    pat p = {&one, 1, 300, 300};
    struct Case {
        int side;
        int keep;
        int n, pitch;
    } cases[] = {{30000, 1, 4, 600}, {100000, 1, 16, 1200}, {30000, 0, 1, 300}, {100000, 0, 1, 300}};
    // A group of 2 by 2 copies holds 4 shapes at a pitch of 2 * 300 = 600, and 4 by 4 copies hold
    // 16 at 1,200. The larger island gets the larger group; with keep at 0 the pattern stays one
    // shape at 300.
    for (const Case &k : cases) {
        mat_cont_struc *isl = fx_cont({fx_rect(0, 0, k.side, k.side, true)});
        point corner;
        ASSERT_EQ(mat_pat_bbox(&p, &corner), 0);
        struct pat w;
        int owns = 0;
        ASSERT_EQ(mat_pat_dense(&p, isl, k.keep, &w, &owns), 0);
        EXPECT_EQ(w.n_shapes, k.n) << k.side;
        EXPECT_EQ(w.dx, k.pitch);
        EXPECT_EQ(w.dy, k.pitch);
        // The shape array of w has to be freed in either case; owns decides between freeing the
        // pattern as a whole and freeing just the array.
        if (owns)
            mat_pat_free_pat(&w);
        else
            tov__mem_free(w.shapes, 1, __FILE__, __LINE__);
        mat__cont_free(isl);
    }
    // The second circle's right edge lies at 0x3fffffff - 5 + 10, five units past 0x3fffffff, and
    // the box step has to refuse such an extent.
    shape far[2] = {circle(0, 0, 10), circle(0x3fffffff - 5, 0, 10)};
    pat q = {far, 2, 300, 300};
    point corner;
    EXPECT_EQ(mat_pat_bbox(&q, &corner), MAT_PAT_ERR_CHECK);
}

/* ---- margins ---- */

/* Every fill shape lies within `region` grown by tol. */
void expect_within(Geos &g, const Fill &f, const GEOSGeometry *region, double tol)
{
    GEOSGeometry *grown = GEOSBuffer_r(g.h, region, tol, 8);
    for (int i = 0; i < f.n_fill; i++) {
        GEOSGeometry *s = gshape(g, f.fill[i]);
        // One square unit leaves room for rounding but not for a real overhang: a rectangle side
        // of 400 that stuck out by one unit would already add 400.
        EXPECT_LT(area_outside(g, s, grown), 1.0) << "shape " << i;
        GEOSGeom_destroy_r(g.h, s);
    }
    GEOSGeom_destroy_r(g.h, grown);
}

TEST_F(PatFill, MarginsMoveTheOutlinesAndHoles)
{
    Geos g;
    mat_cont_struc *c = square_island(false);
    GEOSGeometry *isl = g.region(c);
    std::vector<shape> shapes = grid_pattern(20, 600);
    Fill f0, f1050, f1000;
    // A cont_margin of 0 moves the outline outwards by 1,000, against no move at 1,000. That is
    // why the fill is held against the island's buffer and not the island itself.
    run(f0, c, shapes, 13000, 13000, constraints(0, 1000, 1, 0));
    ASSERT_EQ(f0.st, 0);
    // Mitred joins keep the corners of the grown square sharp. At a right angle the mitre is 1.41
    // times the distance, well below the limit of 5.
    GEOSGeometry *mitred = GEOSBufferWithStyle_r(g.h, isl, 1000, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 5);
    expect_within(g, f0, mitred, 2);
    GEOSGeometry *u0 = gunion(g, f0.fill, f0.n_fill);
    // A fill that ignored the margin would pass the check above as well, so some of it must really
    // lie beyond the old outline.
    EXPECT_GT(area_outside(g, u0, isl), 1e5);
    GEOSGeom_destroy_r(g.h, u0);
    GEOSGeom_destroy_r(g.h, mitred);

    // A margin 50 units away from the neutral 1,000 is expected to change nothing, down to the
    // bytes.
    run(f1050, c, shapes, 13000, 13000, constraints(1050, 1000, 1, 0));
    run(f1000, c, shapes, 13000, 13000, constraints(1000, 1000, 1, 0));
    ASSERT_EQ(f1050.st, 0);
    ASSERT_EQ(f1000.st, 0);
    ASSERT_EQ(f1050.n_fill, f1000.n_fill);
    for (int i = 0; i < f1000.n_fill; i++)
        EXPECT_EQ(memcmp(&f1050.fill[i], &f1000.fill[i], sizeof(shape)), 0);
    GEOSGeom_destroy_r(g.h, isl);
    mat__cont_free(c);
}

TEST_F(PatFill, SmallOrVanishingPolygonsDropOut)
{
    Geos g;
    std::vector<shape> shapes = grid_pattern(30, 600);
    /* cont_margin 1500: 4 x 500 = 2000; the 1,500 island drops out, and a
     * 300-wide slanted sliver shrinks away. */
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 8000, 8000, true), fx_rect(10000, 0, 11500, 1500, true),
                                 fx_poly_pts({{10000, 3000}, {14000, 7000}, {14300, 7000}, {10300, 3000}}, false)});
    /* The sliver as an island (clockwise). */
    mat_cont_struc *sl = fx_poly_pts({{10000, 3000}, {10300, 3000}, {14300, 7000}, {14000, 7000}}, true);
    mat__cont_free(c);
    c = fx_cont({fx_rect(0, 0, 8000, 8000, true), fx_rect(10000, 0, 11500, 1500, true), sl});
    GEOSGeometry *big = g.region(fx_rect(0, 0, 8000, 8000, true));
    Fill f;
    run(f, c, shapes, 19000, 19000, constraints(1500, 1000, 1, 0));
    ASSERT_EQ(f.st, 0);
    ASSERT_GT(f.n_fill, 0);
    // The remaining square is moved inwards by 500, so its fill fits the unmoved square with no
    // tolerance. A shape on the small island or on the sliver would lie wholly outside, since both
    // start at x = 10,000.
    expect_within(g, f, big, 0);
    mat__cont_free(c);
    /* An island of only small polygons: a geometric refusal. */
    c = fx_cont({fx_rect(10000, 0, 11500, 1500, true)});
    run(f, c, shapes, 19000, 19000, constraints(1500, 1000, 1, 0));
    // With no polygon left to fill, the call reports an error and not a success with an empty
    // fill.
    EXPECT_EQ(f.st, MAT_PAT_ERR_GEOM);
    mat__cont_free(c);
    /* A hole as small is filled over. */
    c = fx_cont({fx_rect(0, 0, 8000, 8000, true), fx_rect(3000, 3000, 4500, 4500, false)});
    // This time island_margin is 1500, which puts the same limit of 4 x 500 = 2,000 on holes; the
    // hole is 1,500 wide and falls below it.
    run(f, c, shapes, 19000, 19000, constraints(1000, 1500, 1, 0));
    ASSERT_EQ(f.st, 0);
    // Built clockwise like an island, so that its region is the hole's area as solid material.
    GEOSGeometry *hole = g.region(fx_rect(3000, 3000, 4500, 4500, true));
    GEOSGeometry *u = gunion(g, f.fill, f.n_fill);
    GEOSGeometry *in_hole = GEOSIntersection_r(g.h, u, hole);
    // The hole covers 2.25e6 square units, so 1e5 asks for real shapes inside it and not for
    // slivers along its edge.
    EXPECT_GT(area_of(g, in_hole), 1e5);
    GEOSGeom_destroy_r(g.h, u);
    GEOSGeom_destroy_r(g.h, hole);
    GEOSGeom_destroy_r(g.h, big);
    mat__cont_free(c);
}

TEST_F(PatFill, OneArcHoleStaysClearAndIslandsKeepTheirOrder)
{
    Geos g;
    std::vector<shape> shapes = grid_pattern(20, 600);
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 8000, 8000, true), one_arc_hole(4000, 4000, 1500)});
    Fill f;
    run(f, c, shapes, 13000, 13000, constraints(1000, 1000, 1, 0));
    ASSERT_EQ(f.st, 0);
    ASSERT_GT(f.n_fill, 0);
    // The same circle made of two arcs and turned as an island, which serves as the reference for
    // the one-edge hole.
    mat_cont_struc *hole_disk = disk(4000, 4000, 1500, true);
    GEOSGeometry *hole = g.region(hole_disk);
    GEOSGeometry *u = gunion(g, f.fill, f.n_fill);
    GEOSGeometry *in_hole = GEOSIntersection_r(g.h, u, hole);
    EXPECT_LT(area_of(g, in_hole), 1.0);
    GEOSGeom_destroy_r(g.h, u);
    GEOSGeom_destroy_r(g.h, hole);
    mat__cont_free(hole_disk);
    mat__cont_free(c);

    c = fx_cont({fx_rect(0, 0, 8000, 8000, true), fx_rect(20000, 0, 28000, 8000, true)});
    run(f, c, shapes, 13000, 13000, constraints(1000, 1000, 1, 0));
    ASSERT_EQ(f.st, 0);
    // The start values -1 and n_fill mean that no shape was found, and the first two checks after
    // the loop reject them. The last one then holds just when the first island's shapes all come
    // before the second's.
    int last_first = -1, first_second = f.n_fill;
    for (int i = 0; i < f.n_fill; i++) {
        GEOSGeometry *s = gshape(g, f.fill[i]);
        double xmin = 0;
        GEOSGeom_getXMin_r(g.h, s, &xmin);
        GEOSGeom_destroy_r(g.h, s);
        // The islands end at x = 8,000 and start at x = 20,000, so any limit in between tells them
        // apart.
        if (xmin < 10000)
            last_first = i;
        else if (first_second == f.n_fill)
            first_second = i;
    }
    EXPECT_GE(last_first, 0);
    EXPECT_LT(first_second, f.n_fill);
    EXPECT_LT(last_first, first_second);
    mat__cont_free(c);
}

/* ---- the direct method ---- */

TEST_F(PatFill, DirectMethodKeepsCopiesInsideTheIsland)
{
    Geos g;
    std::vector<shape> shapes = grid_pattern(20, 600); /* spans 12,000 units */
    for (int holes = 0; holes < 2; holes++) {
        mat_cont_struc *c = square_island(holes);
        GEOSGeometry *isl = g.region(c);
        /* Neither option: the copy is not whole, nothing is kept. */
        Fill f;
        // Pattern and pitch exceed the 8,000 units of the island, so there is one copy and the
        // boundary cuts it.
        run(f, c, shapes, 13000, 13000, constraints());
        ASSERT_EQ(f.st, 0);
        EXPECT_EQ(f.n_fill, 0);
        /* keep_partial: inside shapes kept, lines clipped with their reach. */
        run(f, c, shapes, 13000, 13000, constraints(1000, 1000, 1, 0));
        ASSERT_EQ(f.st, 0);
        ASSERT_GT(f.n_fill, 50);
        int lines = 0;
        for (int i = 0; i < f.n_fill; i++) {
            GEOSGeometry *s = gshape(g, f.fill[i]);
            lines += f.fill[i].type == MAT_SHAPE_LINE;
            // Circles and rectangles are kept unchanged and get almost no slack. Clipped lines
            // have new end points and may be off by up to 2 units.
            GEOSGeometry *grown = GEOSBuffer_r(g.h, isl, f.fill[i].type == MAT_SHAPE_LINE ? 2 : 0.01, 16);
            EXPECT_LT(area_outside(g, s, grown), 1.0) << "holes " << holes << " shape " << i;
            GEOSGeom_destroy_r(g.h, grown);
            GEOSGeom_destroy_r(g.h, s);
        }
        // Makes sure that the looser limit for lines was used on a fair number of them.
        EXPECT_GT(lines, 20);
        /* cut_border: the union inside (the engine may put a chord of up to
         * 20 units for an arc of the boundary); the crossing shapes' inside
         * parts covered by the cut pieces but for thin slivers along the
         * boundary. */
        run(f, c, shapes, 13000, 13000, constraints(1000, 1000, 0, 1));
        ASSERT_EQ(f.st, 0);
        GEOSGeometry *u = gunion(g, f.fill, f.n_fill);
        GEOSGeometry *isl21 = GEOSBuffer_r(g.h, isl, 21, 16);
        EXPECT_LT(area_outside(g, u, isl21), 1.0);
        GEOSGeometry *bnd = GEOSBoundary_r(g.h, isl);
        /* The engine drops intersections narrower than about 55 units and
         * may move a cut edge by up to some tens of units: what is missed
         * lies along the boundary but for a small share. */
        GEOSGeometry *near_bnd = GEOSBuffer_r(g.h, bnd, 100, 16);
        std::vector<shape> crossing, pieces;
        double pieces_area = 0;
        for (int i = 0; i < f.n_fill; i++)
            if (f.fill[i].type == MAT_SHAPE_CONT) {
                pieces.push_back(f.fill[i]);
                pieces_area += area_of(g, gshape(g, f.fill[i]));
            }
        // The pattern can be compared with the island directly: its box corner is at (0, 0), where
        // the island starts, and at a pitch of 13,000 the next copy is past the island's end at
        // 8,000.
        for (const shape &s : shapes) {
            GEOSGeometry *gs = gshape(g, s);
            // Picks shapes that meet the outline or a hole's edge. Shapes fully inside or fully
            // outside are left out, as there is nothing to cut from them.
            if (GEOSIntersects_r(g.h, bnd, gs) || (GEOSIntersects_r(g.h, isl, gs) && !GEOSContains_r(g.h, isl, gs)))
                crossing.push_back(s);
            GEOSGeom_destroy_r(g.h, gs);
        }
        ASSERT_FALSE(crossing.empty());
        ASSERT_FALSE(pieces.empty());
        GEOSGeometry *cu = gunion(g, crossing.data(), (int)crossing.size());
        GEOSGeometry *want = GEOSIntersection_r(g.h, cu, isl);
        GEOSGeometry *missed = GEOSDifference_r(g.h, want, u);
        // What lies within 100 units of the boundary is forgiven; of the rest, at most 2 percent
        // of the wanted area may be missing.
        EXPECT_LT(area_outside(g, missed, near_bnd), 0.02 * g.area(want));
        /* Sizes grow by up to 49 units; the engine's arcs of a cut circle
         * may come back with their centre moved by some 30 units. */
        GEOSGeometry *cu49 = GEOSBuffer_r(g.h, cu, 49 + 50, 16);
        GEOSGeometry *pu = gunion(g, pieces.data(), (int)pieces.size());
        EXPECT_LT(area_outside(g, pu, cu49), 1.0);
        // The sum counts an overlap twice and the union counts it once, so near equality means
        // that the cut pieces don't overlap.
        EXPECT_NEAR(pieces_area, g.area(pu), 1e-3 * g.area(pu));
        for (GEOSGeometry *x : {isl21, bnd, near_bnd, missed})
            GEOSGeom_destroy_r(g.h, x);
        for (GEOSGeometry *x : {u, cu, want, cu49, pu, isl})
            GEOSGeom_destroy_r(g.h, x);
        mat__cont_free(c);
    }
}

TEST_F(PatFill, LinesAreClippedToTheErodedIsland)
{
    Geos g;
    mat_cont_struc *c = square_island(false);
    /* Lines across the island: round caps clip to the island shrunk by 500,
     * square caps by 707. */
    std::vector<shape> shapes = {circle(100, 100, 100), line(-2000, 3000, 12000, 3000, 500, MAT_CAP_ROUND),
                                 line(-2000, 6000, 12000, 6000, 500, MAT_CAP_SQUARE), circle(10900, 10900, 100)};
    Fill f;
    run(f, c, shapes, 13000, 13000, constraints(1000, 1000, 1, 0));
    ASSERT_EQ(f.st, 0);
    int found = 0;
    for (int i = 0; i < f.n_fill; i++) {
        if (f.fill[i].type != MAT_SHAPE_LINE)
            continue;
        const mat_seg &s = f.fill[i].s.line.seg;
        // A round cap of radius 500 must end 500 units from the edge, which gives x from 500 to
        // 7,500. A square cap reaches 500 * 1.414 = 707 at its corners, which gives 707 to 7,293.
        const int reach = MAT_W_GET_CAP(f.fill[i].s.line.w) == MAT_CAP_SQUARE ? 707 : 500;
        EXPECT_NEAR(std::min(s.ps.x, s.pe.x), reach, 2);
        EXPECT_NEAR(std::max(s.ps.x, s.pe.x), 8000 - reach, 2);
        found++;
    }
    // Each line has to come back as a single piece.
    EXPECT_EQ(found, 2);
    /* A line wider than the island gives nothing. */
    std::vector<shape> wide = {line(0, 4000, 9000, 4000, 5000, MAT_CAP_ROUND)};
    // A radius of 5,000 needs 10,000 units of clear height, and the island has 8,000.
    run(f, c, wide, 20000, 20000, constraints(1000, 1000, 1, 0));
    ASSERT_EQ(f.st, 0);
    EXPECT_EQ(f.n_fill, 0);
    mat__cont_free(c);
}

TEST_F(PatFill, TwoCirclesOfOneBorderCopyUnderEachOption)
{
    Geos g;
    /* A round island: the box corners hold two small circles outside it. */
    mat_cont_struc *c = fx_cont({disk(3000, 3000, 3000, true)});
    GEOSGeometry *isl = g.region(c);
    // The corner circles span the pattern box and miss the island: (6100, 6100) is 4,384 units
    // from the centre, against a radius of 3,000. The third circle crosses the top edge, for its
    // centre is about 3,102 away and its radius of 300 reaches some 198 units inside.
    std::vector<shape> shapes = {circle(100, 100, 100), circle(3100, 3100, 300), circle(3100, 6100, 300),
                                 circle(6100, 6100, 100)};
    shape crossing = shapes[2];
    GEOSGeometry *gc = gshape(g, crossing);
    GEOSGeometry *want = GEOSIntersection_r(g.h, gc, isl);
    const double want_area = g.area(want);
    for (int keep = 0; keep < 2; keep++)
        for (int cut = 0; cut < 2; cut++) {
            Fill f;
            run(f, c, shapes, 7000, 7000, constraints(1000, 1000, (char)keep, (char)cut));
            ASSERT_EQ(f.st, 0);
            int circles = 0;
            double pieces = 0;
            for (int i = 0; i < f.n_fill; i++) {
                if (f.fill[i].type == MAT_SHAPE_CIRCLE) {
                    EXPECT_EQ(f.fill[i].s.circle.pc.x, 3100);
                    EXPECT_EQ(f.fill[i].s.circle.pc.y, 3100);
                    circles++;
                } else {
                    ASSERT_EQ(f.fill[i].type, MAT_SHAPE_CONT);
                    pieces += area_of(g, gshape(g, f.fill[i]));
                }
            }
            // The circle inside the island comes back with keep_partial alone or with both
            // options. cut_border by itself returns just the piece cut from the crossing circle.
            EXPECT_EQ(circles, keep) << keep << cut;
            if (cut) /* less the engine's chord for the island's arc */
                EXPECT_NEAR(pieces, want_area, 0.03 * want_area);
            else
                EXPECT_EQ(pieces, 0.0);
        }
    for (GEOSGeometry *x : {isl, gc, want})
        GEOSGeom_destroy_r(g.h, x);
    mat__cont_free(c);
}

/* ---- frame strips ---- */

double strips_area(Geos &g, const sa &b)
{
    // Adds up the strips one by one, so strips that overlap give more than the area of their
    // union; the test with two holes relies on this.
    double a = 0;
    for (int i = 0; i < b.n; i++)
        a += area_of(g, gshape(g, b.s[i]));
    return a;
}

TEST_F(PatFill, FrameStripsAlongOutlinesAndAroundHoles)
{
    Geos g;
    pat_const pc = constraints();
    /* Convex island, no holes. */
    mat_cont_struc *c = fx_cont({fx_poly_pts({{0, 0}, {0, 6000}, {4000, 9000}, {10000, 6000}, {10000, 0}}, true)});
    GEOSGeometry *isl = g.region(c);
    pc.cont_frame = 1000;
    sa b;
    ASSERT_EQ(mat_pat_frame_strips(c, &pc, &b), 0);
    GEOSGeometry *inner = GEOSBufferWithStyle_r(g.h, isl, -1000, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 10);
    // The frame lies inside the outline, so its strips should cover the island less the island
    // shrunk by the frame width.
    const double want = g.area(isl) - g.area(inner);
    EXPECT_NEAR(strips_area(g, b), want, 0.005 * want);
    mat_pat_sa_free(&b);
    GEOSGeom_destroy_r(g.h, inner);
    GEOSGeom_destroy_r(g.h, isl);
    mat__cont_free(c);

    /* A circular hole: its strip is the hole's buffer less the hole. */
    c = fx_cont({fx_rect(0, 0, 10000, 10000, true), disk(5000, 5000, 1500, false)});
    pc.cont_frame = 0;
    pc.island_frame = 500;
    ASSERT_EQ(mat_pat_frame_strips(c, &pc, &b), 0);
    mat_cont_struc *d = disk(5000, 5000, 1500, true);
    GEOSGeometry *hole = g.region(d);
    GEOSGeometry *ring = GEOSBuffer_r(g.h, hole, 500, 64);
    const double ring_area = g.area(ring) - g.area(hole);
    // The tolerance is a band 2 units wide along the strip's outer circle, whose radius is 1500 +
    // 500 = 2000. That makes about 25,000 out of some 5.5 million square units.
    EXPECT_NEAR(strips_area(g, b), ring_area, 2.0 * 2 * M_PI * 2000);
    mat_pat_sa_free(&b);
    GEOSGeom_destroy_r(g.h, ring);
    GEOSGeom_destroy_r(g.h, hole);
    mat__cont_free(d);
    mat__cont_free(c);

    /* Two holes whose strips overlap: one merged strip, no overlaps. */
    c = fx_cont({fx_rect(0, 0, 10000, 10000, true), fx_rect(2000, 2000, 4000, 4000, false),
                 fx_rect(4500, 2000, 6500, 4000, false)});
    ASSERT_EQ(mat_pat_frame_strips(c, &pc, &b), 0);
    ASSERT_GT(b.n, 0);
    GEOSGeometry *pu = gunion(g, b.s, b.n);
    // The gap between the holes is 500 wide and both strips would fill it. Sum and union agree
    // only if it is covered once.
    EXPECT_NEAR(strips_area(g, b), g.area(pu), 1.0);
    mat_cont_struc *h1 = fx_rect(2000, 2000, 4000, 4000, true), *h2 = fx_rect(4500, 2000, 6500, 4000, true);
    GEOSGeometry *g1 = g.region(h1), *g2 = g.region(h2);
    GEOSGeometry *holes = GEOSUnion_r(g.h, g1, g2);
    // Grown by 500, the holes reach from x = 1,500 to 4,500 and from 4,000 to 7,000. Together they
    // cover 5,500 * 3,000 = 16.5e6, and less the 8e6 of the holes 8.5e6 is left for the strip.
    GEOSGeometry *grown = GEOSBufferWithStyle_r(g.h, holes, 500, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 10);
    const double merged = g.area(grown) - g.area(holes);
    EXPECT_NEAR(g.area(pu), merged, 0.005 * merged);
    for (GEOSGeometry *x : {pu, g1, g2, holes, grown})
        GEOSGeom_destroy_r(g.h, x);
    mat__cont_free(h1);
    mat__cont_free(h2);
    mat_pat_sa_free(&b);
    mat__cont_free(c);

    /* An island narrower than two frames is all strip; no frames, no strips. */
    c = fx_cont({fx_rect(0, 0, 10000, 1500, true)});
    pc.cont_frame = 1000;
    pc.island_frame = 0;
    ASSERT_EQ(mat_pat_frame_strips(c, &pc, &b), 0);
    // Two frames of 1,000 would need 2,000 units and the island is 1,500 high, so the strip is the
    // full 10,000 * 1,500 = 15e6.
    EXPECT_NEAR(strips_area(g, b), 15e6, 1.0);
    mat_pat_sa_free(&b);
    pc.cont_frame = 0;
    ASSERT_EQ(mat_pat_frame_strips(c, &pc, &b), 0);
    EXPECT_EQ(b.n, 0);
    // Without strips the array is null, so there is nothing to free before the test ends.
    EXPECT_EQ(b.s, nullptr);
    mat__cont_free(c);
}

/* ---- the cell bitmap method (patterns smaller than the island) ---- */

int seven_disp(shape *, int) { return 7; }

TEST_F(PatFill, BitmapMethodKeepsCopiesInsideTheIsland)
{
    Geos g;
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 20000, 14000, true), fx_rect(3000, 3000, 8000, 6000, false),
                                 disk(14000, 8000, 3000, false)});
    GEOSGeometry *isl = g.region(c);
    GEOSGeometry *isl20 = GEOSBuffer_r(g.h, isl, 21, 16);
    // The line's round end reaches x = 860 and its upper side y = 660, so the pattern box is 860
    // by 660 and fits the pitch of 1,000. Whole copies therefore exist even with both options off,
    // unlike in the direct tests.
    std::vector<shape> shapes = {circle(200, 200, 200), rect(500, 100, 300, 300),
                                 line(100, 600, 800, 600, 60, MAT_CAP_ROUND)};
    for (int keep = 0; keep < 2; keep++)
        for (int cut = 0; cut < 2; cut++) {
            Fill f;
            run(f, c, shapes, 1000, 1000, constraints(1000, 1000, (char)keep, (char)cut));
            ASSERT_EQ(f.st, 0) << keep << cut;
            ASSERT_GT(f.n_fill, 100);
            GEOSGeometry *u = gunion(g, f.fill, f.n_fill);
            /* whole copies may reach 20 units past an arc's end */
            EXPECT_LT(area_outside(g, u, isl20), 1.0) << keep << cut;
            GEOSGeom_destroy_r(g.h, u);
        }
    Fill f;
    // A nonzero return from the callback has to end the fill, come back as the status and leave no
    // shapes behind.
    run(f, c, shapes, 1000, 1000, constraints(), seven_disp);
    EXPECT_EQ(f.st, 7);
    EXPECT_EQ(f.fill, nullptr);
    GEOSGeom_destroy_r(g.h, isl20);
    GEOSGeom_destroy_r(g.h, isl);
    mat__cont_free(c);
}

/* ---- one-edge relations, line order, whole copies ---- */

TEST_F(PatFill, OneEdgeRelationsDecideOrDefer)
{
    /* An island's bottom edge runs right to left (clockwise, y up): the
     * material lies above it. */
    mat_seg seg = {{10000, 0}, {0, 0}};
    // At height 300 a circle of radius 500 reaches below the edge and crosses. The circle at x =
    // 300 spans -200 to 800, past the edge's end at 0, so this edge alone can't decide. The
    // square-capped line at height 600 counts as crossing because its reach is 707, although the
    // round one at 800 is clear with 500.
    struct Case {
        shape s;
        int rel;
    } cases[] = {
        {circle(5000, 1000, 500), PAT_REL_INSIDE},  {circle(5000, -1000, 500), PAT_REL_OUTSIDE},
        {circle(5000, 300, 500), PAT_REL_CROSS},    {circle(300, 1000, 500), PAT_REL_UNDECIDED},
        {rect(2000, 100, 500, 500), PAT_REL_INSIDE}, {rect(2000, -100, 500, 500), PAT_REL_CROSS},
        {line(1000, 800, 3000, 800, 500, MAT_CAP_ROUND), PAT_REL_INSIDE},
        {line(1000, 600, 3000, 600, 500, MAT_CAP_SQUARE), PAT_REL_CROSS},
        {line(-1000, 800, 3000, 800, 100, MAT_CAP_ROUND), PAT_REL_UNDECIDED},
    };
    for (const Case &k : cases) {
        int rel = -1;
        ASSERT_EQ(mat_pat_seg_rel(&seg, &k.s, &rel), 0);
        EXPECT_EQ(rel, k.rel) << k.s.type << " at " << k.s.s.circle.pc.x << "," << k.s.s.circle.pc.y;
    }
    /* A counter-clockwise arc of a hole of radius 5000: outside its circle
     * is material; arcs not larger than the pattern box are deferred. */
    mat_pat_state.pat_w = mat_pat_state.pat_h = 1000;
    mat_curve arc;
    memset(&arc, 0, sizeof arc);
    arc.ps = {5000, 0};
    arc.pe = {0, 5000};
    arc.pc = {0, 0};
    // Distances from the arc's centre decide: 7000 - 500 = 6500 is beyond the radius of 5000, 3000
    // + 500 = 3500 is within it, and 5200 - 500 = 4700 to 5700 straddles it. The last rectangle
    // contains the arc's end at (0, 5000).
    struct ArcCase {
        shape s;
        int rel;
    } arcs[] = {{circle(0, 7000, 500), PAT_REL_INSIDE},
                {circle(0, 3000, 500), PAT_REL_OUTSIDE},
                {circle(0, 5200, 500), PAT_REL_CROSS},
                {line(6000, 6000, 8000, 6000, 100, MAT_CAP_ROUND), PAT_REL_INSIDE},
                {rect(-100, 4900, 300, 300), PAT_REL_CROSS}};
    for (const ArcCase &k : arcs) {
        int rel = -1;
        ASSERT_EQ(mat_pat_arc_rel(&k.s, &arc, &rel), 0);
        EXPECT_EQ(rel, k.rel);
    }
    // Now the box is wider than the arc's radius of 5000, so the same circle that was found inside
    // above has to be deferred.
    mat_pat_state.pat_w = 6000;
    int rel = -1;
    ASSERT_EQ(mat_pat_arc_rel(&arcs[0].s, &arc, &rel), 0);
    EXPECT_EQ(rel, PAT_REL_UNDECIDED);
}

TEST_F(PatFill, LinesAreOrderedByCapWidthExtentThenOffset)
{
    // Entry 0 goes last for its square cap although its radius is only 50, and entry 1 comes
    // before it with radius 60. Entry 3 leads because its extent of 50 is the shortest, even
    // though its offset of 0 is larger than entry 2's -1000.
    std::vector<shape> v = {line(0, 10, 100, 10, 50, MAT_CAP_SQUARE), line(0, 10, 100, 10, 60, MAT_CAP_ROUND),
                            line(0, 10, 100, 10, 50, MAT_CAP_ROUND),  line(0, 0, 50, 0, 50, MAT_CAP_ROUND),
                            line(0, 0, 100, 0, 50, MAT_CAP_ROUND),    line(0, 1, 100, 1, 50, MAT_CAP_ROUND)};
    std::vector<int> order(v.size());
    ASSERT_EQ(mat_pat_sort_lines(v.data(), (int)v.size(), order.data()), 0);
    /* Offsets ps.x * 0 - ps.y * 100: -1000, -100 and 0. */
    EXPECT_EQ(order, (std::vector<int>{3, 2, 5, 4, 1, 0}));
    /* Offsets within 2 of each other count as equal: input order. */
    std::vector<shape> ties = {line(0, 2, 1, 2, 5, 0), line(0, 0, 1, 0, 5, 0), line(0, 1, 1, 1, 5, 0)};
    // The offsets are -2, 0 and -1, so a strict sort would give 0, 2, 1. The widest gap is 2,
    // which still counts as equal, and the input order stays.
    ASSERT_EQ(mat_pat_sort_lines(ties.data(), 3, order.data()), 0);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 2);
}

TEST_F(PatFill, WholeCopiesFillTheClearCellsInIdOrder)
{
    /* 4 columns by 5 rows of 1000-unit cells from (0, 0): rows 1 .. 3 and
     * columns 1 .. 3 may hold copies; two of them are set. */
    bmp b;
    memset(&b, 0, sizeof b);
    b.dx = b.dy = 1000;
    b.n_cols = 4;
    b.n_row = 5;
    b.bytes_per_row = 1;
    b.bmp_length = 5;
    b.max_id = 19;
    // The margin cells 0 to 4, 8, 12 and 16 to 19 are clear as well but must yield no copies, so
    // they have to be left out by position and not by their bits.
    unsigned char bits[5] = {0, 0, 0, 0, 0};
    // The bitmap lives on the stack, so b must not go through mat_pat_bmp_free.
    b.bmp = bits;
    // An id is row * 4 + column: 5 is row 1, column 1, and 10 is row 2, column 2.
    for (int id : {5, 10})
        bits[id / 8] |= (unsigned char)(1u << (id % 8));
    std::vector<shape> shapes = {circle(100, 100, 100), rect(0, 0, 50, 50)};
    // The pitch of 998 differs from the cell size of 1000. The expected positions are multiples of
    // 1000, so copies must follow the cells.
    pat p = {shapes.data(), 2, 998, 998};
    shape *out = nullptr;
    int n = 0;
    ASSERT_EQ(mat_pat_whole_copies(&p, &b, &out, &n), 0);
    /* cells 6, 7, 9, 11, 13, 14, 15 */
    ASSERT_EQ(n, 14);
    // Cell 6 is row 1, column 2, and its copy starts at ((2 - 1) * 1000, (1 - 1) * 1000) = (1000,
    // 0).
    const int want[7][2] = {{1000, 0}, {2000, 0}, {0, 1000}, {2000, 1000}, {0, 2000}, {1000, 2000}, {2000, 2000}};
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(out[2 * k].s.circle.pc.x, want[k][0] + 100);
        EXPECT_EQ(out[2 * k].s.circle.pc.y, want[k][1] + 100);
        EXPECT_EQ(out[2 * k + 1].s.rect.pll.x, want[k][0]);
    }
    mat_pat_free_shapes(out, n);
    // With no clear cell left, the call succeeds with a null array and a count of 0, and there is
    // nothing to free.
    memset(bits, 0xFF, sizeof bits);
    ASSERT_EQ(mat_pat_whole_copies(&p, &b, &out, &n), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(PatFill, BoundedRelationQueryAgreesWithTheFullOne)
{
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 20000, 20000, true), fx_rect(3000, 3000, 8000, 6000, false),
                                 disk(14000, 12000, 3000, false), disk(5000, 15000, 1500, false)});
    mat_cont_struc *tri = fx_poly_pts({{0, 0}, {0, 900}, {700, 0}}, true);
    // A fixed seed lets a failing case number be found again when the test is repeated on the same
    // platform.
    srand(67);
    const int n = test_case_count(10000, 1000);
    mat_pat_state.large = 1;
    trace_buff e;
    memset(&e, 0, sizeof e);
    int crossing = 0;
    for (int i = 0; i < n; i++) {
        // Positions run from -2,000 to 21,999, so some shapes fall outside the island of 20,000
        // units. The kinds 0 to 4 are circle, rectangle, line, small circle and triangle; kind 4
        // starts as a circle that is then overwritten.
        const int x = rand() % 24000 - 2000, y = rand() % 24000 - 2000, r = 50 + rand() % 900, k = rand() % 5;
        shape s = k == 0 ? circle(x, y, r)
                  : k == 1 ? rect(x, y, r, 2 * r)
                  : k == 2 ? line(x, y, x + rand() % 3000 - 1500, y + rand() % 3000 - 1500, r / 4, rand() % 2)
                           : circle(x, y, 5 + rand() % 40);
        mat_cont_struc *moved = nullptr;
        if (k == 4) {
            s.type = MAT_SHAPE_CONT;
            s.s.cont = tri;
            ASSERT_EQ(mat_pat_move_shape(y, x, &s, &s), 0);
            // After the move s holds a contour of its own, which is freed at the end of the round,
            // while tri stays as the model for the next one.
            moved = s.s.cont;
        }
        int fast = -1, full = -1;
        mat_pat_set_reference_mode(0);
        ASSERT_EQ(mat_pat_shape_rel(&s, c, 1, &e, 1, &fast), 0);
        mat_pat_set_reference_mode(1);
        ASSERT_EQ(mat_pat_shape_rel(&s, c, 1, &e, 1, &full), 0);
        EXPECT_EQ(fast, full) << "case " << i << " kind " << k << " at " << x << "," << y;
        crossing += full == PAT_REL_CROSS;
        if (moved)
            mat__cont_free(moved);
    }
    // The mode is a global switch, so it goes back to 0 for the tests that follow.
    mat_pat_set_reference_mode(0);
    // More than one case in twenty has to cross an edge; otherwise the two queries might agree
    // just because the cases were easy.
    EXPECT_GT(crossing, n / 20);
    mat__cont_free(tri);
    mat__cont_free(c);
}

TEST_F(PatFill, LineClippingWithTheEdgeIndexEqualsTheWalk)
{
    /* An island with many holes, random lines of two widths. */
    std::vector<mat_cont_struc *> polys = {fx_rect(0, 0, 30000, 30000, true)};
    // The 36 holes sit 5,000 units apart with radii from 800 to 1,200, so they stay clear of each
    // other and of the outline.
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            polys.push_back(disk(2500 + i * 5000, 2500 + j * 5000, 800 + 100 * ((i + j) % 5), false));
    mat_cont_struc *c = fx_cont(polys);
    srand(68);
    sa lines;
    ASSERT_EQ(mat_pat_sa_init(&lines, 10), 0);
    const int n = test_case_count(400, 60);
    for (int i = 0; i < n; i++) {
        const int x = rand() % 32000 - 1000, y = rand() % 32000 - 1000;
        // Radius changes with i % 2 and cap with i % 3, so any six lines in a row cover all four
        // combinations.
        shape l = line(x, y, x + rand() % 12000 - 6000, y + rand() % 12000 - 6000, i % 2 ? 150 : 40, i % 3 == 0);
        ASSERT_EQ(mat_pat_sa_add(100, &lines, &l), 0);
    }
    sa a, b;
    ASSERT_EQ(mat_pat_sa_init(&a, 10), 0);
    ASSERT_EQ(mat_pat_sa_init(&b, 10), 0);
    // This switch is global too: 0 clips with the edge index and 1 walks the edges. Both passes
    // read the same lines, so the first must leave them unchanged for the comparison to mean
    // anything.
    mat_pat_set_clip_walk(0);
    ASSERT_EQ(mat_pat_clip_lines(&lines, c, &a), 0);
    mat_pat_set_clip_walk(1);
    ASSERT_EQ(mat_pat_clip_lines(&lines, c, &b), 0);
    mat_pat_set_clip_walk(0);
    ASSERT_EQ(a.n, b.n);
    // Two empty results would be equal as well, so a good number of clipped lines is required.
    EXPECT_GT(a.n, n / 2);
    // The comparison is by index, so the two ways must agree on the order of the pieces as well as
    // on their ends.
    for (int i = 0; i < a.n; i++)
        EXPECT_EQ(memcmp(&a.s[i], &b.s[i], sizeof(shape)), 0) << i;
    mat_pat_sa_free(&a);
    mat_pat_sa_free(&b);
    mat_pat_sa_free(&lines);
    mat__cont_free(c);
}

/* ---- inputs ---- */

TEST_F(PatFill, InputsAreOnlyRead)
{
    mat_cont_struc *c = square_island(true);
    mat_cont_struc *tri = fx_poly_pts({{0, 0}, {0, 300}, {300, 0}}, true);
    std::vector<shape> shapes = grid_pattern(20, 600);
    shapes[5].type = MAT_SHAPE_CONT;
    // The pattern merely refers to tri, which the test still owns and frees at the end.
    shapes[5].s.cont = tri;
    int nrec = 0;
    mat__cont_get_nrec(c, &nrec);
    // A contour is one run of records, so a flat copy of nrec of them captures it whole; the
    // triangle takes up 5.
    std::vector<mat_cont_struc> c_before(c, c + nrec), tri_before(tri, tri + 5);
    std::vector<shape> shapes_before = shapes;
    Fill f;
    // Moved margins, both border options and both frames are on together, so one run takes the
    // inputs through many steps that might write to them.
    pat_const pc = constraints(1200, 900, 1, 1);
    pc.cont_frame = 500;
    pc.island_frame = 300;
    run(f, c, shapes, 13000, 13000, pc);
    EXPECT_EQ(f.st, 0);
    EXPECT_GT(f.n_fill, 0);
    // Shapes in both outputs show that the fill and the frame strips really ran before the inputs
    // are compared.
    EXPECT_GT(f.n_border, 0);
    EXPECT_EQ(memcmp(c, c_before.data(), nrec * sizeof(mat_cont_struc)), 0);
    EXPECT_EQ(memcmp(tri, tri_before.data(), 5 * sizeof(mat_cont_struc)), 0);
    EXPECT_EQ(memcmp(shapes.data(), shapes_before.data(), shapes.size() * sizeof(shape)), 0);
    f.release();
    mat__cont_free(tri);
    mat__cont_free(c);
}

} // namespace
