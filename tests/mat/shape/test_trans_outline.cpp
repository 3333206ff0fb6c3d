/*
 * Outlines of feature shapes and stroked arcs: the lists, the exact pieces
 * of the documented cases, and the region each outline bounds checked
 * against an independent membership test (distance to the stroke's centre
 * line, or Boost.Geometry for rotated rectangles) through the
 * point-in-outline query.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"
#include "mat/query/mat_query.h"
#include "tov/tov_mem.h"
#include "mat/shape/trans_test_util.h"

namespace bg = boost::geometry;
using BPt = bg::model::d2::point_xy<double>;
using BPoly = bg::model::polygon<BPt, false>; /* counter-clockwise */

namespace {

/* An outline that releases its array. */
struct Outline {
    // The builders get &o.o and allocate the array that s points to. That array belongs to this
    // one holder, so the tests keep it as a local and pass o.o by reference.
    outline o;
    // All zero means no array, no pieces and no room, a state that mat_trans_outline_add accepts
    // as an empty list. Without it the destructor would test an indeterminate pointer.
    Outline() { memset(&o, 0, sizeof o); }
    ~Outline()
    {
        // s is null when nothing was built, and also after a failed growth, which frees the array
        // itself and clears s.
        if (o.s)
            TOV_FREE(o.s);
    }
};
// The same holder for the double outline, whose array comes from the same memory service.
struct DOutline {
    doutline o;
    DOutline() { memset(&o, 0, sizeof o); }
    ~DOutline()
    {
        if (o.s)
            TOV_FREE(o.s);
    }
};

// Number of allocations the memory service holds at the moment. The tests compare two readings and
// never use the absolute value, since arrays of other live outlines are counted as well.
int live()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

// Turns one piece into short text so that a whole outline can be compared as a list of strings and
// a mismatch prints readably. P is a point, S a segment, C a curve with its centre and direction,
// O a circle. The radius of a curve is not printed; it follows from ps and pc.
std::string piece_str(const shape &s)
{
    char buf[200];
    // The type tag decides which member of s.s holds the piece, so no other member may be read.
    switch (s.type) {
    case MAT_SHAPE_POINT: snprintf(buf, sizeof buf, "P(%d,%d)", s.s.point.x, s.s.point.y); break;
    case MAT_SHAPE_SEG:
        snprintf(buf, sizeof buf, "S(%d,%d)-(%d,%d)", s.s.seg.ps.x, s.s.seg.ps.y, s.s.seg.pe.x, s.s.seg.pe.y);
        break;
    case MAT_SHAPE_CURVE:
        snprintf(buf, sizeof buf, "C(%d,%d)-(%d,%d)@(%d,%d)%s", s.s.curve.ps.x, s.s.curve.ps.y, s.s.curve.pe.x,
                 s.s.curve.pe.y, s.s.curve.pc.x, s.s.curve.pc.y, MAT_CURVE_GET_CW(s.s.curve.flags) ? "cw" : "ccw");
        break;
    case MAT_SHAPE_CIRCLE: snprintf(buf, sizeof buf, "O(%d,%d)r%d", s.s.circle.pc.x, s.s.circle.pc.y, s.s.circle.r); break;
    // An unexpected type becomes text such as ?7, which makes the comparison fail and shows the
    // type found.
    default: snprintf(buf, sizeof buf, "?%d", s.type);
    }
    return buf;
}

// Keeps the order of the pieces, so a test using it pins the order as well as the content. Entries
// from num up to n_alloc are spare room and are not read.
std::vector<std::string> pieces(const outline &o)
{
    std::vector<std::string> v;
    for (int i = 0; i < o.num; i++)
        v.push_back(piece_str(o.s[i]));
    return v;
}

// r is the half width: a vertical stroke with r = 10 has its sides 10 left and 10 right of the
// centre line. r and the cap kind are packed together into w.
mat_line make_line(int x0, int y0, int x1, int y1, int r, int cap)
{
    mat_line l;
    l.seg.ps = {x0, y0};
    l.seg.pe = {x1, y1};
    l.w = MAT_W_MAKE(r, cap);
    return l;
}

// The direction matters as much as the ends: the same ps, pe and pc give the short or the long way
// round depending on cw. Equal ps and pe stand for a full circle.
mat_arc make_arc(int psx, int psy, int pex, int pey, int pcx, int pcy, int cw, int r)
{
    mat_arc a;
    a.ps = {psx, psy};
    a.pe = {pex, pey};
    a.pc = {pcx, pcy};
    a.flags = cw ? MAT_CURVE_CW_BIT : 0;
    a.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    return a;
}

/* ---- independent membership ---- */

double dist_pt_seg(double px, double py, double ax, double ay, double bx, double by)
{
    // Projects the point onto the line through both ends; t is the position along it, 0 at a and 1
    // at b. For (5,3) and the segment (0,0)-(10,0), l2 = 100, t = 50 / 100 = 0.5 and the distance
    // is 3. A segment of no length would divide by zero, so t is 0 and the distance is that to a.
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
    // Beyond an end the nearest point is the end itself. For (13,4) and (0,0)-(10,0), t = 1.3
    // becomes 1 and the distance is hypot(3, 4) = 5. This is what gives the stroke its round caps.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return hypot(px - (ax + t * dx), py - (ay + t * dy));
}

/* Distance from a point to the centre line of an arc (radius from ps). */
double dist_pt_arc(double px, double py, const mat_arc &a)
{
    const double cx = a.pc.x, cy = a.pc.y;
    // With ends rounded to integers, pe may lie slightly off this radius. The callers therefore
    // leave out points within 3 units of the stroke's edge.
    const double R = hypot(a.ps.x - cx, a.ps.y - cy);
    const double a0 = atan2(a.ps.y - cy, a.ps.x - cx), a1 = atan2(a.pe.y - cy, a.pe.x - cx);
    const bool cw = MAT_CURVE_GET_CW(a.flags);
    // fmod keeps the sign of its first argument, so the difference may come out negative and needs
    // a full turn added. Counter-clockwise from (1000,0) to (0,-1000): a0 = 0, a1 = -pi/2, and
    // -pi/2 + 2pi gives three quarters of a turn.
    double sweep = fmod(cw ? a0 - a1 : a1 - a0, 2 * M_PI);
    if (sweep <= 0)
        sweep += 2 * M_PI;
    // Equal ends mean a full circle and not an empty arc, which is how the ring cases are written.
    if (a.ps.x == a.pe.x && a.ps.y == a.pe.y)
        sweep = 2 * M_PI;
    const double t = atan2(py - cy, px - cx);
    // Angle from the start of the arc to the point, measured in the arc's own direction and
    // brought into [0, 2pi), so that it can be compared directly with sweep.
    double rel = fmod(cw ? a0 - t : t - a0, 2 * M_PI);
    if (rel < 0)
        rel += 2 * M_PI;
    const double end_d = std::min(hypot(px - a.ps.x, py - a.ps.y), hypot(px - a.pe.x, py - a.pe.y));
    // Within the sweep the nearest point of the arc lies on the ray from the centre; outside it,
    // one of the ends is nearest. For the quarter from (1000,0) to (0,1000) counter-clockwise, the
    // point (0,-50) has rel = 3pi/2 > pi/2, so its distance is hypot(1000, 50), about 1001.
    if (rel <= sweep)
        return std::min(fabs(hypot(px - cx, py - cy) - R), end_d);
    return end_d;
}

// Asks the query under test and returns its answer, 1 for inside or on the boundary and 0 for
// outside. The outline must have its box set, because lim.y_max is passed along.
int in_outline(const outline &o, int x, int y)
{
    point p = {x, y};
    // Neither answer is -1, so a query that fails without writing its result cannot match an
    // expected 0 or 1.
    int in = -1;
    EXPECT_EQ(mat_query_pt_in_outline(&o, o.lim.y_max, &p, &in), 0);
    return in;
}

} // namespace

/* ======================================================================
 * Lists
 * ====================================================================== */

TEST(TransOutlineList, AllocAddGrow)
{
    Outline a;
    // checks_of runs the lambda and returns the texts of the checks that failed in it, in order.
    // The tests compare both the status and the texts, so rewording a condition in the library
    // changes what is expected here.
    auto checks = checks_of([&] {
        EXPECT_EQ(mat__trans_outline_alloc(&a.o, 0), MAT_TRANS_ERR_ARG);
        // BAD_PTR gives a pointer that is not null and yet fails the > 1000 test, so the check
        // covers more than null.
        EXPECT_EQ(mat__trans_outline_alloc(BAD_PTR(outline), 5), MAT_TRANS_ERR_ARG);
    });
    EXPECT_EQ(checks, (std::vector<std::string>{"ns > 0", "((unsigned int)(outline) > 1000)"}));
    /* Room beyond what the memory service can give. */
    int st = 0;
    checks = checks_of([&] { st = mat__trans_outline_alloc(&a.o, INT_MAX); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    // back() on an empty vector is undefined, so this has to stop the test first. Only the last
    // text is compared, which leaves room for checks reported earlier on the way down.
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.back(), "outline->s != ((void *)0)");
    // s has to stay null after the failure, as the same holder is allocated again below and
    // released by its destructor.
    EXPECT_EQ(a.o.s, nullptr);
    ASSERT_EQ(mat__trans_outline_alloc(&a.o, 3), 0);
    // The allocation sets the room and leaves the list empty: n_alloc is 3 and num is 0.
    EXPECT_EQ(a.o.n_alloc, 3);
    EXPECT_EQ(a.o.num, 0);

    /* An all-zero outline grows by 50 pieces at a time. */
    Outline g;
    const point pt = {1, 2};
    // The first add gives room for 50 pieces and the 51st finds the list full, so the room grows
    // to 100. Entry 50 is the first one written after that second growth.
    for (int i = 0; i < 51; i++)
        ASSERT_EQ(mat_trans_outline_add(&g.o, &pt, MAT_SHAPE_POINT), 0);
    EXPECT_EQ(g.o.num, 51);
    EXPECT_EQ(g.o.n_alloc, 100);
    EXPECT_EQ(g.o.s[50].type, MAT_SHAPE_POINT);
    EXPECT_EQ(g.o.s[50].s.point.y, 2);

    // A LINE is a valid shape type but not a piece an outline can hold.
    checks = checks_of([&] { st = mat_trans_outline_add(&g.o, &pt, MAT_SHAPE_LINE); });
    EXPECT_EQ(st, MAT_TRANS_ERR_OUTLINE);
    // The condition is zero for any type, so reaching that branch reports its text whatever value
    // was passed.
    EXPECT_EQ(checks, (std::vector<std::string>{"shape_type & 0"}));
    DOutline d;
    const dpt dp = {1.5, 2.5};
    checks = checks_of([&] { st = mat_trans_doutline_add(&d.o, &dp, MAT_SHAPE_ARC); });
    EXPECT_EQ(st, MAT_TRANS_ERR_OUTLINE);
    EXPECT_EQ(checks, (std::vector<std::string>{"shape_type & 0"}));

    /* A growth that cannot be had frees the old array and empties the
     * outline. */
    const int before = live();
    Outline f;
    ASSERT_EQ(mat__trans_outline_alloc(&f.o, 2), 0);
    // num equal to n_alloc makes the list look full, so the next add has to grow it. Another 50
    // pieces on top of INT_MAX - 10 cannot be had. The real array holds 2 pieces, so nothing may
    // be written before the failure is noticed.
    f.o.num = f.o.n_alloc = INT_MAX - 10;
    checks = checks_of([&] { st = mat_trans_outline_add(&f.o, &pt, MAT_SHAPE_POINT); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks, (std::vector<std::string>{"((unsigned int)(_new_buf) > 1000)"}));
    // With s cleared, the destructor of f does not free the old array a second time.
    EXPECT_EQ(f.o.s, nullptr);
    EXPECT_EQ(f.o.num, 0);
    EXPECT_EQ(f.o.n_alloc, 0);
    EXPECT_EQ(live(), before);
}

TEST(TransOutlineList, ToDoubles)
{
    Outline o;
    mat_rect rc = {{0, 0}, 10, 20};
    // The rectangle gives pieces 0 to 3, the curve becomes piece 4 and the circle piece 5, hence
    // the six pieces expected after the conversion.
    ASSERT_EQ(mat__trans_rect_outline(&rc, &o.o), 0);
    mat_curve c = make_curve(5, 0, 0, 5, 0, 0, 1);
    mat_circle ci = {{7, 8}, 9};
    ASSERT_EQ(mat_trans_outline_add(&o.o, &c, MAT_SHAPE_CURVE), 0);
    ASSERT_EQ(mat_trans_outline_add(&o.o, &ci, MAT_SHAPE_CIRCLE), 0);
    DOutline d;
    // A recognisable box set beforehand, so that the last check on lim can tell whether the
    // conversion touched it.
    d.o.lim = make_limits(1, 2, 3, 4);
    ASSERT_EQ(mat_trans_outline2doutline(&d.o, &o.o), 0);
    ASSERT_EQ(d.o.num, 6);
    EXPECT_EQ(d.o.s[1].type, MAT_SHAPE_SEG);
    // Piece 1 is the top side, running from (0,20) to (10,20), so its end checks both coordinates
    // with different values.
    EXPECT_EQ(d.o.s[1].s.seg.pe.x, 10.0);
    EXPECT_EQ(d.o.s[1].s.seg.pe.y, 20.0);
    EXPECT_EQ(d.o.s[4].type, MAT_SHAPE_CURVE);
    EXPECT_EQ(d.o.s[4].s.curve.ps.x, 5.0);
    EXPECT_EQ(MAT_CURVE_GET_CW(d.o.s[4].s.curve.flags), 1);
    EXPECT_EQ(d.o.s[5].s.circle.r, 9.0);
    EXPECT_TRUE(limits_eq(d.o.lim, make_limits(1, 2, 3, 4))); /* box not copied */

    // RECT is a shape type, but outlines hold a rectangle as four segments. Changing the first
    // piece makes the conversion meet the bad type at once.
    o.o.s[0].type = MAT_SHAPE_RECT;
    int st = 0;
    auto checks = checks_of([&] { st = mat_trans_outline2doutline(&d.o, &o.o); });
    EXPECT_EQ(st, MAT_TRANS_ERR_OUTLINE);
    EXPECT_EQ(checks, (std::vector<std::string>{"outline->s[i].type & 0"}));
}

/* ======================================================================
 * Plain kinds
 * ====================================================================== */

TEST(TransOutline, PlainKinds)
{
    // One outline is reused for all kinds. Each builder has to start the list afresh: if it
    // appended, the exact piece lists below would contain the earlier shapes too.
    Outline o;
    point p = {3, -4};
    ASSERT_EQ(mat__trans_point_outline(&p, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"P(3,-4)"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(3, -4, 3, -4)));

    mat_seg s = {{10, 5}, {-2, 7}};
    ASSERT_EQ(mat__trans_seg_outline(&s, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(10,5)-(-2,7)"}));
    // The box is ordered whichever way the segment runs, x from -2 to 10 and y from 5 to 7, while
    // the piece keeps its own direction.
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-2, 5, 10, 7)));

    mat_circle c = {{1, 2}, 30};
    ASSERT_EQ(mat__trans_circle_outline(&c, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"O(1,2)r30"}));
    // Centre plus and minus the radius: 1 - 30 = -29 and 1 + 30 = 31 in x, 2 - 30 = -28 and 2 + 30
    // = 32 in y.
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-29, -28, 31, 32)));

    // r is half the side, so this square is 10 units wide.
    mat_square sq = {{0, 0}, 5};
    ASSERT_EQ(mat__trans_square_outline(&sq, &o.o), 0);
    // Left, top, right, then bottom. The first three sides run head to tail, but the bottom side
    // starts at the same corner as the first, so code reading the list must not expect each piece
    // to start where the previous one ended.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(-5,-5)-(-5,5)", "S(-5,5)-(5,5)", "S(5,5)-(5,-5)",
                                                     "S(-5,-5)-(5,-5)"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-5, -5, 5, 5)));

    // Given by its lower left corner, width and height, so the far corner is (10 + 30, 20 + 40) =
    // (40,60).
    mat_rect rc = {{10, 20}, 30, 40};
    ASSERT_EQ(mat__trans_rect_outline(&rc, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(10,20)-(10,60)", "S(10,60)-(40,60)", "S(40,60)-(40,20)",
                                                     "S(10,20)-(40,20)"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(10, 20, 40, 60)));

    mat_curve cu = make_curve(100, 0, 0, 100, 0, 0, 1);
    ASSERT_EQ(mat__trans_curve_outline(&cu, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"C(100,0)-(0,100)@(0,0)cw"}));
    // Clockwise from (100,0) to (0,100) is three quarters of a turn through (0,-100) and (-100,0),
    // so the box is that of the full circle. The counter-clockwise quarter between the same ends
    // would need only 0 to 100.
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-100, -100, 100, 100)));

    /* An outline that held 60 pieces keeps its room when rebuilt. */
    for (int i = 0; i < 60; i++)
        ASSERT_EQ(mat_trans_outline_add(&o.o, &p, MAT_SHAPE_POINT), 0);
    // Rebuilding resets num but keeps the array, so an outline used in a loop does not allocate
    // again for a shape with fewer pieces.
    const int room = o.o.n_alloc;
    ASSERT_EQ(mat__trans_point_outline(&p, &o.o), 0);
    EXPECT_EQ(o.o.num, 1);
    EXPECT_EQ(o.o.n_alloc, room);
}

TEST(TransOutline, PlainKindErrors)
{
    Outline o;
    // One negative size for each kind. The rectangle has a valid width and a negative height, so
    // it is the height half of its condition that fails.
    mat_circle c = {{0, 0}, -1};
    mat_square sq = {{0, 0}, -1};
    mat_rect rc = {{0, 0}, 4, -1};
    std::vector<int> st;
    // Seven calls, each breaking one condition. The statuses and the texts are collected in call
    // order, so the n-th text belongs to the n-th call.
    auto checks = checks_of([&] {
        st.push_back(mat__trans_circle_outline(&c, &o.o));
        st.push_back(mat__trans_square_outline(&sq, &o.o));
        st.push_back(mat__trans_rect_outline(&rc, &o.o));
        st.push_back(mat__trans_point_outline(BAD_PTR(point), &o.o));
        st.push_back(mat__trans_seg_outline(nullptr, &o.o));
        st.push_back(mat__trans_curve_outline(nullptr, &o.o));
        st.push_back(mat__trans_line_outline(nullptr, &o.o));
    });
    EXPECT_EQ(st, std::vector<int>(7, MAT_TRANS_ERR_ARG));
    EXPECT_EQ(checks, (std::vector<std::string>{"circle->r >= 0", "square->r >= 0", "rect->w >= 0 && rect->h >= 0",
                                                "((unsigned int)(pt) > 1000)", "((unsigned int)(seg) > 1000)",
                                                "((unsigned int)(curve) > 1000)", "((unsigned int)(line) > 1000)"}));
}

/* ======================================================================
 * Strokes
 * ====================================================================== */

TEST(TransLineOutline, DocumentedCases)
{
    Outline o;
    mat_line l = make_line(0, 0, 0, 100, 10, MAT_CAP_ROUND);
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    // The sides come first, both in the stroke's direction, then the cap at ps and the cap at pe.
    // Both caps run from the left side to the right side, so their directions differ:
    // counter-clockwise through (0,-10) below and clockwise through (0,110) above.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(-10,0)-(-10,100)", "S(10,0)-(10,100)",
                                                     "C(-10,0)-(10,0)@(0,0)ccw", "C(-10,100)-(10,100)@(0,100)cw"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-10, -10, 10, 110)));

    l = make_line(0, 100, 0, 0, 10, MAT_CAP_ROUND); /* downwards: caps swap direction */
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(-10,100)-(-10,0)", "S(10,100)-(10,0)",
                                                     "C(-10,100)-(10,100)@(0,100)cw", "C(-10,0)-(10,0)@(0,0)ccw"}));

    l = make_line(0, 0, 50, 0, 10, MAT_CAP_ROUND);
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    // For a horizontal stroke the caps run from the lower to the upper side: clockwise through
    // (-10,0) at the left end, counter-clockwise through (60,0) at the right end.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(0,-10)-(50,-10)", "S(0,10)-(50,10)",
                                                     "C(0,-10)-(0,10)@(0,0)cw", "C(50,-10)-(50,10)@(50,0)ccw"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-10, -10, 60, 10)));

    l = make_line(7, 8, 7, 8, 10, MAT_CAP_ROUND);
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    // A round stroke of no length is the disc its pen leaves, one circle with the half width as
    // radius.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"O(7,8)r10"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-3, -2, 17, 18)));

    // Both raw width words count as no width. They are written to w directly, past MAT_W_MAKE, and
    // the outline is then the centre line itself, with no caps and the box of the bare segment.
    for (uint32_t w : {0u, 1u}) {
        l = make_line(0, 0, 30, 40, 0, 0);
        l.w = w;
        ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
        EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(0,0)-(30,40)"}));
        EXPECT_TRUE(limits_eq(o.o.lim, make_limits(0, 0, 30, 40)));
    }

    l = make_line(0, 0, 100, 0, 10, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    // A square cap lengthens the stroke by the half width at each end: x runs from 0 - 10 to 100 +
    // 10. The result is an axis-parallel rectangle with its sides in the same order as in a
    // rectangle's outline.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(-10,-10)-(-10,10)", "S(-10,10)-(110,10)",
                                                     "S(110,10)-(110,-10)", "S(-10,-10)-(110,-10)"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-10, -10, 110, 10)));

    /* The rotated rectangle: corners 50 beyond each end and 50 aside. */
    const int before = live();
    l = make_line(0, 0, 300, 400, 50, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    // The length is 500 and the direction (0.6,0.8). Going back 50 from (0,0) gives (-30,-40), and
    // 50 aside is (-40,30), hence the corners (-70,-10) and (10,-70). The far end (330,440) gives
    // (290,470) and (370,410). These four sides run head to tail.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"S(-70,-10)-(290,470)", "S(290,470)-(370,410)",
                                                     "S(370,410)-(10,-70)", "S(10,-70)-(-70,-10)"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-70, -70, 370, 470)));
    EXPECT_EQ(live(), before);

    /* A diagonal round stroke: two caps bulging away from each other, then
     * the sides joining their starts and their ends. */
    l = make_line(0, 0, 300, 400, 50, MAT_CAP_ROUND);
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    // The offset aside is (40,-30), which is 50 times the unit normal, so each cap starts at its
    // end point plus this offset and finishes at the end point minus it.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"C(40,-30)-(-40,30)@(0,0)cw", "C(340,370)-(260,430)@(300,400)ccw",
                                                     "S(40,-30)-(340,370)", "S(-40,30)-(260,430)"}));
    // The box is that of the two cap discs: 0 - 50 on the low sides, 300 + 50 and 400 + 50 on the
    // high ones. Neither side line reaches further out than the caps.
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-50, -50, 350, 450)));
}

TEST(TransLineOutline, RegionMatchesStroke)
{
    /* Random strokes, round and square: every sample point away from the
     * boundary is inside the outline exactly when it lies in the stroke. */
    test_rng rng(2024);
    Outline o;
    int inside = 0, total = 0;
    for (int k = 0; k < 400; k++) {
        const int x0 = (int)rng.range(-5000, 5000), y0 = (int)rng.range(-5000, 5000);
        int x1 = (int)rng.range(-5000, 5000), y1 = (int)rng.range(-5000, 5000);
        // Random ends would hardly ever give vertical, horizontal or zero-length strokes, so they
        // are forced. The periods 7 and 29 are odd, so each special case meets both round and
        // square caps, which alternate with k.
        if (k % 7 == 0)
            x1 = x0; /* vertical */
        if (k % 7 == 1)
            y1 = y0; /* horizontal */
        if (k % 29 == 2)
            x1 = x0, y1 = y0; /* a point */
        const int r = (int)rng.range(1, 2000);
        const int cap = k % 2 ? MAT_CAP_SQUARE : MAT_CAP_ROUND;
        mat_line l = make_line(x0, y0, x1, y1, r, cap);
        ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0) << k;

        BPoly rect;
        const double len = hypot((double)x1 - x0, (double)y1 - y0);
        // A stroke of no length has no direction, so (1,0) is taken. The square pen then leaves an
        // axis-parallel square, matching what the builder gives for such a stroke.
        const double ux = len > 0 ? (x1 - x0) / len : 1.0, uy = len > 0 ? (y1 - y0) / len : 0.0;
        if (cap == MAT_CAP_SQUARE) {
            // The ends are moved out by r along the direction for the square caps, and (nx, ny) is
            // the left normal with length r. The four corners are the moved ends plus and minus
            // that normal.
            const double ax = x0 - ux * r, ay = y0 - uy * r, bx = x1 + ux * r, by = y1 + uy * r;
            const double nx = -uy * r, ny = ux * r;
            bg::append(rect.outer(), BPt(ax - nx, ay - ny));
            bg::append(rect.outer(), BPt(bx - nx, by - ny));
            bg::append(rect.outer(), BPt(bx + nx, by + ny));
            bg::append(rect.outer(), BPt(ax + nx, ay + ny));
            // Boost's polygon is closed by default, so the first corner has to be repeated at the
            // end of the ring.
            bg::append(rect.outer(), BPt(ax - nx, ay - ny));
            bg::correct(rect);
        }
        for (int j = 0; j < 60; j++) {
            // A margin of 50 around the box makes some samples fall outside it, where the answer
            // has to be 0.
            const int px = (int)rng.range(o.o.lim.x_min - 50, o.o.lim.x_max + 50);
            const int py = (int)rng.range(o.o.lim.y_min - 50, o.o.lim.y_max + 50);
            bool expect;
            if (cap == MAT_CAP_ROUND) {
                const double d = dist_pt_seg(px, py, x0, y0, x1, y1);
                // Near the edge the answer depends on how arc ends and corners were rounded to
                // integers, so samples within 3 units of it are not judged.
                if (fabs(d - r) < 3.0)
                    continue;
                expect = d < r;
            } else {
                const BPt bp(px, py);
                if (bg::distance(bp, rect.outer()) < 3.0)
                    continue;
                expect = bg::within(bp, rect);
            }
            EXPECT_EQ(in_outline(o.o, px, py), expect ? 1 : 0) << "stroke " << k << " point " << px << "," << py;
            inside += expect;
            total++;
        }
    }
    // Guards against a test that proves nothing: at least a tenth of the judged points must be
    // inside and at least a tenth outside.
    EXPECT_GT(inside, total / 10);
    EXPECT_LT(inside, total - total / 10);
}

TEST(TransSqrLineShape, RectAndRotatedRectangle)
{
    shape s;
    // No length and r = 5 gives the pen square itself, with its lower left corner at (10 - 5, 0 -
    // 5) and sides of 10.
    mat_line l = make_line(10, 0, 10, 0, 5, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__trans_sqr_line_shape(&l, &s), 0);
    EXPECT_EQ(s.type, MAT_SHAPE_RECT);
    EXPECT_EQ(s.s.rect.pll.x, 5);
    EXPECT_EQ(s.s.rect.pll.y, -5);
    EXPECT_EQ(s.s.rect.w, 10);
    EXPECT_EQ(s.s.rect.h, 10);
    l = make_line(0, 50, 0, -50, 5, MAT_CAP_SQUARE);
    ASSERT_EQ(mat__trans_sqr_line_shape(&l, &s), 0);
    EXPECT_EQ(s.type, MAT_SHAPE_RECT);
    // The rectangle does not depend on the stroke's direction: drawn downwards it still starts at
    // the lowest y, -50 - 5 = -55, and is 100 + 2 * 5 = 110 high.
    EXPECT_EQ(s.s.rect.pll.y, -55);
    EXPECT_EQ(s.s.rect.h, 110);

    /* Rising and falling strokes give a closed island of four segments
     * whose area is that of the rectangle (len + 2r) x 2r. */
    const int before = live();
    // Slanted strokes in four directions, among them the same stroke drawn both ways. Each has to
    // come out as an island, whichever way it was drawn.
    for (auto seg : {mat_seg{{0, 0}, {3000, 4000}}, mat_seg{{3000, 4000}, {0, 0}}, mat_seg{{0, 4000}, {3000, 0}},
                     mat_seg{{-7000, 100}, {2000, -900}}}) {
        l.seg = seg;
        l.w = MAT_W_MAKE(500, MAT_CAP_SQUARE);
        ASSERT_EQ(mat__trans_sqr_line_shape(&l, &s), 0);
        ASSERT_EQ(s.type, MAT_SHAPE_CONT);
        // A slanted stroke is returned as a polygon allocated for the caller, who has to release
        // it with mat__cont_free. The axis-parallel cases above give a plain RECT with nothing to
        // free.
        mat_cont_struc *poly = s.s.cont;
        EXPECT_EQ(MAT_REC_TYPE(poly), MAT_CONT_TYPE_POLY);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(poly));
        EXPECT_TRUE(MAT_POLY_GET_CHECKED(poly));
        EXPECT_EQ(poly->e.poly.nedge, 4);
        double area = 0;
        ASSERT_EQ(mat__poly_calc_area(poly, &area), 0);
        const double len = hypot((double)seg.pe.x - seg.ps.x, (double)seg.pe.y - seg.ps.y);
        // The corners are rounded to integers, so the area is slightly off. For a length of 5000
        // the area is 6000 * 1000 = 6,000,000 and the tolerance 6000 * 4 = 24,000.
        EXPECT_NEAR(area, (len + 1000) * 1000, (len + 1000) * 4);
        EXPECT_EQ(mat__cont_free(poly), 0);
    }
    EXPECT_EQ(live(), before);

    // A slanted stroke with a valid width, so the round cap is the one condition that fails.
    l = make_line(0, 0, 10, 10, 5, MAT_CAP_ROUND);
    int st = 0;
    auto checks = checks_of([&] { st = mat__trans_sqr_line_shape(&l, &s); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks, (std::vector<std::string>{"line->w.cap == 1"}));
}

TEST(TransSqrLinePointedShape, Checks)
{
    shape s;
    std::vector<int> st;
    // Each of the three lines breaks one condition: the first is vertical, the second has a round
    // cap, the third no width. The expected texts therefore do not depend on the order in which
    // the builder tests its conditions.
    mat_line axis = make_line(0, 0, 0, 100, 5, MAT_CAP_SQUARE);
    mat_line round = make_line(0, 0, 50, 100, 5, MAT_CAP_ROUND);
    mat_line thin = make_line(0, 0, 50, 100, 0, MAT_CAP_SQUARE);
    auto checks = checks_of([&] {
        st.push_back(mat__trans_sqr_line_pointed_shape(&axis, &s));
        st.push_back(mat__trans_sqr_line_pointed_shape(&round, &s));
        st.push_back(mat__trans_sqr_line_pointed_shape(&thin, &s));
        st.push_back(mat__trans_sqr_line_pointed_shape(nullptr, &s));
    });
    EXPECT_EQ(st, std::vector<int>(4, MAT_TRANS_ERR_ARG));
    EXPECT_EQ(checks, (std::vector<std::string>{
                          "((line->seg.ps.x != line->seg.pe.x) && (line->seg.ps.y != line->seg.pe.y))",
                          "line->w.cap == 1", "line->w.r > 0", "((unsigned int)(line) > 1000)"}));
}

TEST(TransSqrLinePointedShape, Hexagon)
{
    /* The hexagon a square pen sweeps is the convex hull of the pen squares
     * at both ends: one island with the hull's vertices and area. */
    struct {
        // Centre line ends and half width of the pen. The strokes rise, fall to the left and fall
        // to the right; the last moves a pen of half width 300 by one unit, so two of its hull's
        // sides are very short.
        int x0, y0, x1, y1, r;
    } cases[] = {{0, 0, 50, 100, 5}, {100, 400, -300, 20, 40}, {0, 0, 1000, -1000, 10}, {7, 9, 8, 10, 300}};
    for (auto &c : cases) {
        mat_line l = make_line(c.x0, c.y0, c.x1, c.y1, c.r, MAT_CAP_SQUARE);
        shape s;
        ASSERT_EQ(mat__trans_sqr_line_pointed_shape(&l, &s), 0);
        ASSERT_EQ(s.type, MAT_SHAPE_CONT);
        mat_cont_struc *cont = s.s.cont;
        mat_cont_struc *poly = nullptr;
        ASSERT_EQ(mat__cont_get_first_poly(cont, &poly), 0);
        EXPECT_TRUE(MAT_POLY_GET_ISLAND(poly));
        int npoly = 0;
        ASSERT_EQ(mat__cont_count_poly(cont, &npoly), 0);
        EXPECT_EQ(npoly, 1);

        // The four corners of the pen square at each end, eight points in all. For (0,0)-(50,100)
        // with r = 5 two of them fall inside the hull, and six remain: (-5,-5), (5,-5), (55,95),
        // (55,105), (45,105) and (-5,5).
        bg::model::multi_point<BPt> corners;
        for (int e = 0; e < 2; e++) {
            int cx = e ? c.x1 : c.x0, cy = e ? c.y1 : c.y0;
            for (int dx = -1; dx <= 1; dx += 2)
                for (int dy = -1; dy <= 1; dy += 2)
                    bg::append(corners, BPt(cx + dx * c.r, cy + dy * c.r));
        }
        BPoly hull;
        bg::convex_hull(corners, hull);
        std::vector<std::pair<double, double>> want, got;
        // Boost repeats the first point at the end of a closed ring; counting it would give seven
        // vertices for a hexagon.
        for (size_t k = 0; k + 1 < hull.outer().size(); k++)
            want.push_back({hull.outer()[k].x(), hull.outer()[k].y()});
        // The edge records start two places after the polygon's own record. Each edge starts where
        // the previous one ends, so the starts alone give every vertex once.
        for (int k = 0; k < poly->e.poly.nedge; k++)
            got.push_back({(double)poly[2 + k].e.seg.ps.x, (double)poly[2 + k].e.seg.ps.y});
        // The two polygons may start at different vertices or run in opposite directions, so the
        // vertices are compared as sorted sets.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        double area = 0.0;
        ASSERT_EQ(mat__poly_calc_area(poly, &area), 0);
        // The sign of an area may depend on the direction of the ring, so only sizes are compared.
        // The pen corners are integers and nothing is rounded, hence the tight tolerance.
        EXPECT_NEAR(fabs(area), fabs(bg::area(hull)), 1e-6);
        mat__cont_free(cont);
    }
}

TEST(TransEnlTrimSegment, Cases)
{
    struct {
        mat_seg in;
        // Above zero both ends move outwards by d, below zero they move inwards. The shift applies
        // to each axis on its own and not along the segment: with d = 3, (0,0)-(10,20) becomes
        // (-3,-3)-(13,23). An axis on which both ends agree is left alone.
        int d;
        // A trim that makes the ends meet or pass each other gives the midpoint twice: -5 and -6
        // on a length of 10 both end at (5,0).
        mat_seg out;
    } cases[] = {
        {{{0, 0}, {10, 0}}, 5, {{-5, 0}, {15, 0}}},
        {{{10, 0}, {0, 0}}, 5, {{15, 0}, {-5, 0}}},
        {{{0, 0}, {10, 0}}, -6, {{5, 0}, {5, 0}}},
        {{{0, 0}, {10, 0}}, -5, {{5, 0}, {5, 0}}},
        {{{0, 0}, {10, 0}}, 0, {{0, 0}, {10, 0}}},
        {{{0, 0}, {10, 20}}, 3, {{-3, -3}, {13, 23}}},
        {{{-3, 7}, {-8, 7}}, -4, {{-5, 7}, {-5, 7}}}, /* (-3 + -8) / 2 truncates toward zero */
        {{{2, 2}, {2, 2}}, 9, {{2, 2}, {2, 2}}},
    };
    for (auto &c : cases) {
        mat_seg out;
        ASSERT_EQ(mat__trans_enl_trim_segment(&c.in, c.d, &out), 0);
        EXPECT_EQ(out.ps.x, c.out.ps.x);
        EXPECT_EQ(out.ps.y, c.out.ps.y);
        EXPECT_EQ(out.pe.x, c.out.pe.x);
        EXPECT_EQ(out.pe.y, c.out.pe.y);
    }
    mat_seg inplace = {{0, 0}, {10, 0}};
    // Input and output may be the same segment, so the function must not read an end again after
    // it has overwritten it.
    ASSERT_EQ(mat__trans_enl_trim_segment(&inplace, 2, &inplace), 0);
    EXPECT_EQ(inplace.ps.x, -2);
    EXPECT_EQ(inplace.pe.x, 12);
}

/* ======================================================================
 * Stroked arcs
 * ====================================================================== */

TEST(TransArcOutline, DocumentedCases)
{
    Outline o;
    /* A ring, and a disc when the hole would be 3 units or less. */
    mat_arc a = make_arc(1000, 0, 1000, 0, 0, 0, 0, 100);
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    // The outer circle comes first, with radius 1000 + 100, then the hole with 1000 - 100. The
    // region is what lies between the two.
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"O(0,0)r1100", "O(0,0)r900"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-1100, -1100, 1100, 1100)));
    a = make_arc(103, 0, 103, 0, 0, 0, 1, 50); /* 153 - 100 = 53 */
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    EXPECT_EQ(o.o.num, 2);
    a = make_arc(53, 0, 53, 0, 0, 0, 1, 50); /* 103 - 100 = 3: no hole */
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"O(0,0)r103"}));

    /* Ends 400 apart: a disc of the half width about the chord midpoint. */
    a = make_arc(1000, 0, 600, -1, 800, 3000, 1, 70);
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"O(800,0)r70"}));
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(730, -70, 870, 70)));

    /* No width: the arc itself with its own box. */
    for (uint32_t w : {0u, 1u}) {
        a = make_arc(100, 0, 0, 100, 0, 0, 0, 0);
        a.w = w;
        ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
        EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"C(100,0)-(0,100)@(0,0)ccw"}));
        EXPECT_TRUE(limits_eq(o.o.lim, make_limits(0, 0, 100, 100)));
    }

    /* An ordinary arc: cap 1 outer to inner at ps, cap 2 inner to outer at
     * pe, then the outer and the inner arc. */
    a = make_arc(1000, 0, 0, 1000, 0, 0, 0, 100);
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"C(1100,0)-(900,0)@(1000,0)cw", "C(0,900)-(0,1100)@(0,1000)cw",
                                                     "C(1100,0)-(0,1100)@(0,0)ccw", "C(900,0)-(0,900)@(0,0)ccw"}));
    // The low sides come from the caps: the one at (1000,0) reaches down to y = -100 and the one
    // at (0,1000) reaches left to x = -100. The high sides are the outer radius, 1100.
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-100, -100, 1100, 1100)));
    // Drawn the other way, the start cap sits at (0,1000) and both caps turn counter-clockwise, so
    // that they still bulge away from the stroke.
    a = make_arc(0, 1000, 1000, 0, 0, 0, 1, 100); /* the same clockwise */
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"C(0,1100)-(0,900)@(0,1000)ccw", "C(900,0)-(1100,0)@(1000,0)ccw",
                                                     "C(0,1100)-(1100,0)@(0,0)cw", "C(0,900)-(900,0)@(0,0)cw"}));

    /* R = 1000, r = 950: the inner arc runs 50 from the centre: its chord. */
    a = make_arc(1000, 0, 0, 1000, 0, 0, 0, 950);
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    ASSERT_EQ(o.o.num, 4);
    EXPECT_EQ(piece_str(o.o.s[3]), "S(50,0)-(0,50)");
    // Only the inner arc is replaced by its chord; the outer one, with radius 1950, remains a
    // curve.
    EXPECT_EQ(o.o.s[2].type, MAT_SHAPE_CURVE);
}

TEST(TransArcOutline, CrossingCaps)
{
    /* Three quarters counter-clockwise, ends 1414 apart, stroke 1600 wide:
     * the caps overlap and are cut at their crossings. */
    Outline o;
    mat_arc a = make_arc(1000, 0, 0, -1000, 0, 0, 0, 800);
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    // The six pieces form two closed loops of three. The outer one is the outer arc, then part of
    // each cap up to and from the outer crossing. The inner one bounds the hole: the inner arc,
    // then the cap parts that meet at the inner crossing.
    ASSERT_EQ(o.o.num, 6);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(o.o.s[i].type, MAT_SHAPE_CURVE) << i;
    /* Taken clockwise from S = (0, -1000) to E = (1000, 0).  The cap
     * circles of radius 800 about S and E cross on y = -x at
     * (500, -500) +- 374.17 (0.7071, -0.7071): (764.6, -764.6) outside and
     * (235.4, -235.4) nearer the centre. */
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{
                               "C(0,-1800)-(1800,0)@(0,0)cw", "C(1800,0)-(765,-765)@(1000,0)cw",
                               "C(765,-765)-(0,-1800)@(0,-1000)cw", "C(0,-200)-(200,0)@(0,0)cw",
                               "C(200,0)-(235,-235)@(1000,0)ccw", "C(235,-235)-(0,-200)@(0,-1000)ccw"}));
    // The arc covers the top and the left, and its outer ends lie on the axes at the right and at
    // the bottom, so all four sides are 1000 + 800 from the centre.
    EXPECT_TRUE(limits_eq(o.o.lim, make_limits(-1800, -1800, 1800, 1800)));

    /* The double outline finds the same crossings unrounded. */
    DOutline d;
    ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0);
    ASSERT_EQ(d.o.num, 6);
    // Half the distance between the crossings is sqrt(r^2 - (d/2)^2). The ends are sqrt(2,000,000)
    // apart, so this is sqrt(640,000 - 500,000) = 374.17, and dividing by sqrt(2) gives 264.58
    // along each axis.
    const double h = sqrt(800.0 * 800.0 - 500000.0) / sqrt(2.0);
    // Piece 1 ends at the outer crossing and piece 4 at the inner one, in the same order as in the
    // integer outline.
    EXPECT_NEAR(d.o.s[1].s.curve.pe.x, 500 + h, 1e-6);
    EXPECT_NEAR(d.o.s[1].s.curve.pe.y, -500 - h, 1e-6);
    EXPECT_NEAR(d.o.s[4].s.curve.pe.x, 500 - h, 1e-6);
    EXPECT_NEAR(d.o.s[4].s.curve.pe.y, -500 + h, 1e-6);
    EXPECT_TRUE(limits_eq(d.o.lim, o.o.lim));
}

TEST(TransArcOutline, RegionMatchesStroke)
{
    /* Ordinary, crossing-caps and ring outlines against the distance to
     * the arc's centre line. */
    test_rng rng(99);
    Outline o;
    int counted[3] = {0, 0, 0};
    for (int k = 0; k < 600; k++) {
        const int cx = (int)rng.range(-100000, 100000), cy = (int)rng.range(-100000, 100000);
        const double R = (double)rng.range(800, 30000);
        const double a0 = rng.unit() * 2 * M_PI;
        // Kind 0 is an arc of any sweep, kind 1 has a small gap and a pen wide enough to make the
        // caps cross, kind 2 is a full ring.
        const int kind = k % 3;
        double sweep = kind == 2 ? 0.0 : (0.2 + rng.unit() * 1.75) * M_PI;
        int r = (int)(R * (0.05 + 0.5 * rng.unit()));
        if (kind == 1) {
            sweep = (1.55 + 0.4 * rng.unit()) * M_PI;
            // Distance between the two ends; the caps overlap once r is more than half of it. For
            // R = 1000 and a sweep of 1.75pi the chord is 2000 * sin(0.125pi) = 765, so r lies
            // between 392 and about 692.
            const double chord = 2 * R * sin((2 * M_PI - sweep) / 2);
            r = (int)(chord / 2 + 10 + rng.unit() * R * 0.3);
        }
        const int cw = (int)(rng.next() & 1);
        const double a1 = a0 + (cw ? -sweep : sweep);
        mat_arc a = make_arc(cx + (int)lround(R * cos(a0)), cy + (int)lround(R * sin(a0)),
                             cx + (int)lround(R * cos(a1)), cy + (int)lround(R * sin(a1)), cx, cy, cw, r);
        if (kind == 2)
            a.pe = a.ps;
        // Ends less than 500 apart in both axes are drawn as a disc or a ring instead of the exact
        // stroke, so the distance test would not apply. Real rings are kept, since they are meant
        // to have equal ends.
        if (llabs((long long)a.ps.x - a.pe.x) < 500 && llabs((long long)a.ps.y - a.pe.y) < 500 && kind != 2)
            continue;
        // From this width on the outline is taken from the arc's contour, which has its own test
        // below.
        if (2.0 * R <= 2.0 * r + 6)
            continue;
        ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0) << k;
        // Kind 1 has to reach the six-piece form, or its samples would not test the cut caps at
        // all.
        if (kind == 1) {
            EXPECT_EQ(o.o.num, 6) << k;
        }
        for (int j = 0; j < 80; j++) {
            const int px = (int)rng.range(o.o.lim.x_min - 50, o.o.lim.x_max + 50);
            const int py = (int)rng.range(o.o.lim.y_min - 50, o.o.lim.y_max + 50);
            const double d = dist_pt_arc(px, py, a);
            if (fabs(d - r) < 3.0)
                continue;
            EXPECT_EQ(in_outline(o.o, px, py), d < r ? 1 : 0)
                << "arc " << k << " kind " << kind << " point " << px << "," << py << " d " << d << " r " << r;
            // Counts the judged points inside the stroke for each kind. The lower limits after the
            // loop show that the skips above have not emptied any kind.
            counted[kind] += d < r;
        }
    }
    EXPECT_GT(counted[0], 1000);
    EXPECT_GT(counted[1], 1000);
    EXPECT_GT(counted[2], 1000);
}

TEST(TransArcOutline, SmallArcFromContour)
{
    /* D = 1200 <= 2r + 6: the pieces of the arc's contour, three arcs. */
    mat_arc a = make_arc(600, 0, -600, 0, 0, 0, 0, 600);
    {
        Outline warm; /* the builders' lists of the thread */
        ASSERT_EQ(mat__trans_arc_outline(&a, &warm.o), 0);
    }
    // Read after the warm-up outline has released its own array but while the lists kept by the
    // thread remain. Without the warm-up those lists would be counted as a leak of the call below.
    const int before = live();
    Outline o;
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    EXPECT_EQ(live(), before + 1) << "the contour is freed";
    mat_cont_struc *cont = nullptr;
    // Builds the same contour directly, to compare it with the pieces that the outline took over.
    ASSERT_EQ(mat__cont_arc(&a, &cont), 0);
    ASSERT_EQ(MAT_REC_TYPE(cont), MAT_CONT_TYPE_POLY);
    ASSERT_EQ(cont->e.poly.nedge, 3);
    ASSERT_EQ(o.o.num, 3);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(o.o.s[i].type, MAT_SHAPE_CURVE);
        // The bytes are compared, so the centre and the flags have to be taken over unchanged and
        // in the contour's edge order. The edges start two records after the polygon's.
        EXPECT_EQ(memcmp(&o.o.s[i].s.curve, &cont[2 + i].e.curve, sizeof(mat_curve)), 0) << i;
    }
    mat__cont_free(cont);

    /* The cap bit is not used: a square-capped arc has the same outline. */
    mat_arc sq = a;
    sq.w = MAT_W_MAKE(600, MAT_CAP_SQUARE);
    Outline o2;
    ASSERT_EQ(mat__trans_arc_outline(&sq, &o2.o), 0);
    EXPECT_EQ(pieces(o2.o), pieces(o.o));

    /* The region is the stroke. */
    test_rng rng(5);
    for (int j = 0; j < 2000; j++) {
        // The stroke covers x from -1200 to 1200 and y from -600, the bottom of the caps, to 1200.
        // The window is 100 wider on each side so that points outside are sampled too.
        const int px = (int)rng.range(-1300, 1300), py = (int)rng.range(-700, 1300);
        const double d = dist_pt_arc(px, py, a);
        if (fabs(d - 600) < 3.0)
            continue;
        EXPECT_EQ(in_outline(o.o, px, py), d < 600 ? 1 : 0) << px << "," << py;
    }

    /* The pieces come from a free-standing polygon or a one-polygon
     * contour; anything else is refused and freed. */
    mat_cont_struc *poly = nullptr;
    ASSERT_EQ(mat__cont_arc(&a, &poly), 0);
    mat_cont_struc *one = nullptr;
    ASSERT_EQ(mat__cont_create(2, &one), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(poly, &one), 0);
    Outline o3;
    // The call takes over the contour and frees it on success as well as on refusal. Neither one
    // nor two is freed here, and a second free would be an error; the count at the end confirms
    // it.
    ASSERT_EQ(mat_trans_small_arc_cont_pieces(&o3.o, one), 0);
    EXPECT_EQ(pieces(o3.o), pieces(o.o));
    mat_cont_struc *two = nullptr;
    ASSERT_EQ(mat__cont_create(2, &two), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(poly, &two), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(poly, &two), 0);
    // Adding a polygon copies it: the same one went into one and twice into two, and it still has
    // to be freed here once.
    mat__cont_free(poly);
    int st = 0;
    auto checks = checks_of([&] { st = mat_trans_small_arc_cont_pieces(&o3.o, two); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks.size(), 1u);
    EXPECT_EQ(live(), before + 3) << "only the three outlines' arrays are held";
}

TEST(TransArcOutline, NearlyClosedArcIsARing)
{
    /* More than half a turn with ends within 500 units: the ring the arc's
     * contour is, not a disc at the chord's midpoint. */
    const double t = 2 * M_PI - 0.02;
    mat_arc a = make_arc(10000, 0, (int)lround(10000 * cos(t)), (int)lround(10000 * sin(t)), 0, 0, 0, 1000);
    Outline o;
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    EXPECT_EQ(pieces(o.o), (std::vector<std::string>{"O(0,0)r11000", "O(0,0)r9000"}));
    DOutline d;
    ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0);
    ASSERT_EQ(d.o.num, 2);
    EXPECT_EQ(d.o.s[0].type, MAT_SHAPE_CIRCLE);
    EXPECT_NEAR(d.o.s[0].s.circle.r, 11000, 1);
    EXPECT_NEAR(d.o.s[1].s.circle.r, 9000, 1);

    /* At most half a turn: the disc stays. */
    a = make_arc(10000, 0, (int)lround(10000 * cos(0.02)), (int)lround(10000 * sin(0.02)), 0, 0, 0, 1000);
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    ASSERT_EQ(o.o.num, 1);
    EXPECT_EQ(o.o.s[0].type, MAT_SHAPE_CIRCLE);
    EXPECT_EQ(o.o.s[0].s.circle.r, 1000);
}

/* Turn of a piece in its own direction, in (0, 2pi]. */
double piece_turn(double psx, double psy, double pex, double pey, double pcx, double pcy, bool cw)
{
    double a0 = atan2(psy - pcy, psx - pcx), a1 = atan2(pey - pcy, pex - pcx);
    // Ends at the same angle count as a full turn and not as none, so a piece that has shrunk to a
    // single point would fail the limit of half a turn.
    double t = fmod(cw ? a0 - a1 : a1 - a0, 2 * M_PI);
    if (t <= 0)
        t += 2 * M_PI;
    return t;
}

TEST(TransArcOutline, CapPiecesStayOnTheirCaps)
{
    /* Caps crossing near their ends (the hole inside the stroke only a few
     * units wide, the gap between the ends small): no cap piece turns half
     * a turn or more, in either outline, and the region is the stroke. */
    test_rng rng(31);
    Outline o;
    DOutline d;
    // Counts the outlines that reached the six-piece form, so that the test cannot pass on uncut
    // caps alone.
    int six = 0;
    for (int k = 0; k < 3000; k++) {
        const int cx = (int)rng.range(-1000000, 1000000), cy = (int)rng.range(-1000000, 1000000);
        const double R = (double)rng.range(3000, 300000), a0 = rng.unit() * 2 * M_PI;
        const double sweep = (1.2 + 0.75 * rng.unit()) * M_PI;
        const int cw = (int)(rng.next() & 1);
        const double a1 = a0 + (cw ? -sweep : sweep);
        mat_arc a = make_arc(cx + (int)lround(R * cos(a0)), cy + (int)lround(R * sin(a0)),
                             cx + (int)lround(R * cos(a1)), cy + (int)lround(R * sin(a1)), cx, cy, cw, 0);
        // The radius after rounding the start to integers. The margin for r is only a few units,
        // so the nominal R would not be exact enough.
        const double Ra = hypot((double)a.ps.x - cx, (double)a.ps.y - cy);
        // r is 4 to 40 below the whole part of the radius. The hole then stays at least 4 units in
        // radius, which keeps 2R above 2r + 6 and the arc out of the form taken from the contour.
        const int r = (int)floor(Ra) - (int)rng.range(4, 40);
        a.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
        if (llabs((long long)a.ps.x - a.pe.x) < 500 && llabs((long long)a.ps.y - a.pe.y) < 500)
            continue;
        ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0) << k;
        ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0) << k;
        six += o.o.num == 6;
        for (int i = 0; i < o.o.num; i++) {
            const mat_curve &c = o.o.s[i].s.curve;
            // Cap pieces are told apart by their radius. The outer arc has radius Ra + r and the
            // inner one at most about 41, while r is close to 3000 or more, so neither can be
            // taken for a cap.
            if (o.o.s[i].type != MAT_SHAPE_CURVE || fabs(hypot((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y) - r) > 2)
                continue; /* not a cap piece */
            // A cap cut at the wrong place runs the long way round its own circle, which shows as
            // a turn of more than pi.
            EXPECT_LT(piece_turn(c.ps.x, c.ps.y, c.pe.x, c.pe.y, c.pc.x, c.pc.y, MAT_CURVE_GET_CW(c.flags)), M_PI + 1e-9)
                << k << " " << piece_str(o.o.s[i]);
        }
        for (int i = 0; i < d.o.num; i++) {
            const dcurve &c = d.o.s[i].s.curve;
            if (d.o.s[i].type != MAT_SHAPE_CURVE || fabs(hypot(c.ps.x - c.pc.x, c.ps.y - c.pc.y) - r) > 2)
                continue; /* not a cap piece */
            EXPECT_LT(piece_turn(c.ps.x, c.ps.y, c.pe.x, c.pe.y, c.pc.x, c.pc.y, MAT_CURVE_GET_CW(c.flags)), M_PI + 1e-9)
                << k << " double piece " << i;
        }
        for (int j = 0; j < 20; j++) {
            const int px = (int)rng.range(o.o.lim.x_min, o.o.lim.x_max);
            const int py = (int)rng.range(o.o.lim.y_min, o.o.lim.y_max);
            const double dist = dist_pt_arc(px, py, a);
            if (fabs(dist - r) < 3.0)
                continue;
            EXPECT_EQ(in_outline(o.o, px, py), dist < r ? 1 : 0) << "arc " << k << " point " << px << "," << py;
        }
    }
    EXPECT_GT(six, 1000);
}

namespace {

/* A contour of one closed polygon of the given edges. */
mat_cont_struc *contour_of(std::vector<mat_cont_struc> edges)
{
    mat_cont_struc *poly = nullptr, *cont = nullptr;
    EXPECT_EQ(mat__poly_create(10, &poly), 0);
    EXPECT_EQ(mat__poly_add_edges(&poly, edges.data(), (int)edges.size()), 0);
    EXPECT_EQ(mat__poly_close(poly), 0);
    EXPECT_EQ(mat__cont_create(20, &cont), 0);
    EXPECT_EQ(mat__cont_add_phys_poly(poly, &cont), 0);
    // The contour holds its own copy of the polygon, so the original is released here. The contour
    // goes to the caller, and in the tests below mat_trans_small_arc_cont_pieces frees it.
    mat__poly_free(poly);
    return cont;
}

mat_cont_struc curve_rec(point ps, point pe, point pc, int cw)
{
    mat_cont_struc e;
    // Clears the flags and unused parts of the record. It has to come before the type is set,
    // which it would otherwise wipe out.
    memset(&e, 0, sizeof e);
    MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_CURVE);
    e.e.curve.ps = ps;
    e.e.curve.pe = pe;
    e.e.curve.pc = pc;
    e.e.curve.flags = cw ? MAT_CURVE_CW_BIT : 0;
    return e;
}

} // namespace

TEST(TransArcOutline, SmallArcContourPieces)
{
    const int before = live();
    Outline o;
    /* Three arcs: three CURVE pieces. */
    mat_cont_struc *c3 = contour_of({curve_rec({-100, 0}, {0, 100}, {0, 0}, 1), curve_rec({0, 100}, {100, 0}, {0, 0}, 1),
                                     curve_rec({100, 0}, {-100, 0}, {0, 0}, 1)});
    ASSERT_EQ(mat_trans_small_arc_cont_pieces(&o.o, c3), 0);
    EXPECT_EQ(o.o.num, 3);
    EXPECT_EQ(o.o.s[2].type, MAT_SHAPE_CURVE);

    /* Four edges, one of them tiny: it becomes its chord. */
    o.o.num = 0;
    // The third edge runs from (100,0) to (101,-2), only about 2.2 units, and is the one expected
    // as a segment at index 2.
    mat_cont_struc *c4 = contour_of({curve_rec({-100, 0}, {0, 100}, {0, 0}, 1), curve_rec({0, 100}, {100, 0}, {0, 0}, 1),
                                     curve_rec({100, 0}, {101, -2}, {100, -1}, 1),
                                     curve_rec({101, -2}, {-100, 0}, {0, 0}, 1)});
    ASSERT_EQ(mat_trans_small_arc_cont_pieces(&o.o, c4), 0);
    ASSERT_EQ(o.o.num, 4);
    EXPECT_EQ(o.o.s[2].type, MAT_SHAPE_SEG);
    EXPECT_EQ(o.o.s[3].type, MAT_SHAPE_CURVE);

    /* Four ordinary arcs: not the expected contour. */
    o.o.num = 0;
    // Four quarters of the same circle, none of them tiny. Four edges are accepted only with
    // exactly one tiny arc among them, so the count of 0 fails the check.
    mat_cont_struc *c4b = contour_of({curve_rec({-100, 0}, {0, 100}, {0, 0}, 1), curve_rec({0, 100}, {100, 0}, {0, 0}, 1),
                                      curve_rec({100, 0}, {0, -100}, {0, 0}, 1), curve_rec({0, -100}, {-100, 0}, {0, 0}, 1)});
    int st = 0;
    auto checks = checks_of([&] { st = mat_trans_small_arc_cont_pieces(&o.o, c4b); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks, (std::vector<std::string>{"very_small_arc_cnt == 1"}));

    /* Two polygons: refused, and freed all the same. */
    mat_cont_struc *two = contour_of({curve_rec({-100, 0}, {100, 0}, {0, 0}, 1), curve_rec({100, 0}, {-100, 0}, {0, 0}, 1),
                                      curve_rec({100, 0}, {-100, 0}, {0, 0}, 1)});
    mat_cont_struc *p = nullptr;
    ASSERT_EQ(mat__cont_get_first_poly(two, &p), 0);
    mat_cont_struc *copy = nullptr;
    // p points into two itself, and the add below is given the address of two and so may move the
    // contour. The copy stands on its own and stays valid.
    ASSERT_EQ(mat__cont_dup(p, &copy), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(copy, &two), 0);
    mat__poly_free(copy);
    checks = checks_of([&] { st = mat_trans_small_arc_cont_pieces(&o.o, two); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    ASSERT_EQ(checks.size(), 1u);
    // rfind with position 0 can match only at the start, so this compares the beginning of the
    // text and leaves the rest of the long condition open.
    EXPECT_EQ(checks[0].rfind("((((mat_cont_struc *) (cont))->flags.type) == 0", 0), 0u) << checks[0];
    EXPECT_EQ(live(), before + 1); /* only the outline's array is left */
}

TEST(TransArcOutline, BadPointers)
{
    Outline o;
    DOutline d;
    // A valid arc, so that the pointers are the only thing wrong in the calls that use it.
    mat_arc a = make_arc(1000, 0, 0, 1000, 0, 0, 0, 100);
    std::vector<int> st;
    auto checks = checks_of([&] {
        st.push_back(mat__trans_arc_outline(nullptr, &o.o));
        st.push_back(mat__trans_arc_outline(&a, nullptr));
        st.push_back(mat__trans_arc_doutline(&a, BAD_PTR(doutline)));
        st.push_back(mat_trans_small_arc_outline(&o.o, nullptr));
    });
    EXPECT_EQ(st, std::vector<int>(4, MAT_TRANS_ERR_ARG));
    // One combined condition covers both pointers, so the text is the same whichever of the two
    // was bad.
    EXPECT_EQ(checks, std::vector<std::string>(4, "((unsigned int)(arc) > 1000) && ((unsigned int)(outline) > 1000)"));
}

/* ---- double outline ---- */

TEST(TransArcDoutline, DocumentedCases)
{
    DOutline d;
    mat_arc a = make_arc(1000, 0, 1000, 0, 0, 0, 0, 100);
    ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0);
    ASSERT_EQ(d.o.num, 2);
    EXPECT_EQ(d.o.s[0].type, MAT_SHAPE_CIRCLE);
    // The ends and the centre are exact here, so the radii are too: 1000 + 100 and 1000 - 100.
    EXPECT_DOUBLE_EQ(d.o.s[0].s.circle.r, 1100.0);
    EXPECT_DOUBLE_EQ(d.o.s[1].s.circle.r, 900.0);
    EXPECT_TRUE(limits_eq(d.o.lim, make_limits(-1100, -1100, 1100, 1100)));
    a = make_arc(51, 0, 51, 0, 0, 0, 0, 50); /* inner radius 1: left out */
    ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0);
    EXPECT_EQ(d.o.num, 1);

    /* Ends 400 apart: the outline of a round-capped stroke between them. */
    a = make_arc(1000, 0, 600, 0, 800, 3000, 1, 70);
    ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0);
    // Unlike the integer outline, which gives a disc here, this one keeps two sides and two caps.
    // The box is the ends plus and minus the half width: 600 - 70 = 530 to 1000 + 70 = 1070 in x,
    // and 70 up and down in y.
    ASSERT_EQ(d.o.num, 4);
    EXPECT_EQ(d.o.s[0].type, MAT_SHAPE_SEG);
    EXPECT_DOUBLE_EQ(d.o.s[0].s.seg.ps.y, -70.0);
    EXPECT_EQ(d.o.s[2].type, MAT_SHAPE_CURVE);
    EXPECT_TRUE(limits_eq(d.o.lim, make_limits(530, -70, 1070, 70)));

    /* No width: the arc made round. */
    a = make_arc(1000, 0, 0, 1001, 0, 0, 0, 0);
    ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0);
    ASSERT_EQ(d.o.num, 1);
    const dcurve &c = d.o.s[0].s.curve;
    EXPECT_NEAR(hypot(c.ps.x - c.pc.x, c.ps.y - c.pc.y), hypot(c.pe.x - c.pc.x, c.pe.y - c.pc.y), 1e-5);
    EXPECT_EQ(c.ps.x, 1000.0);
}

TEST(TransArcDoutline, FollowsIntegerOutline)
{
    /* Ordinary and crossing-caps arcs: the same pieces as the integer
     * outline and the same box.  Points agree within a few units: the
     * double arc's centre is moved to make it round, and the caps of the
     * integer outline cross at a shallow angle after their ends were
     * rounded. */
    test_rng rng(5);
    Outline o;
    DOutline d;
    for (int k = 0; k < 400; k++) {
        const double R = (double)rng.range(800, 30000);
        const double a0 = rng.unit() * 2 * M_PI;
        double sweep = (0.2 + rng.unit() * 1.75) * M_PI;
        int r = (int)(R * (0.05 + 0.5 * rng.unit()));
        // Odd rounds get a small gap and an r above half the chord, R * sin(gap / 2), so that the
        // caps cross. Even rounds keep the wider choice of sweep and width.
        if (k % 2) {
            sweep = (1.55 + 0.4 * rng.unit()) * M_PI;
            r = (int)(R * sin((2 * M_PI - sweep) / 2) + 10 + rng.unit() * R * 0.3);
        }
        const int cw = (int)(rng.next() & 1);
        const double a1 = a0 + (cw ? -sweep : sweep);
        mat_arc a = make_arc((int)lround(R * cos(a0)), (int)lround(R * sin(a0)), (int)lround(R * cos(a1)),
                             (int)lround(R * sin(a1)), 0, 0, cw, r);
        // Leaves out the arcs that switch to another form, for which the two outlines differ by
        // design. The limit on the width is one unit stricter than in the region test, to keep
        // clear of the switch itself.
        if ((llabs(a.ps.x - a.pe.x) < 500 && llabs(a.ps.y - a.pe.y) < 500) || 2 * R <= 2.0 * (r + 1) + 6)
            continue;
        ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0) << k;
        ASSERT_EQ(mat__trans_arc_doutline(&a, &d.o), 0) << k;
        EXPECT_TRUE(limits_eq(o.o.lim, d.o.lim)) << k;
        ASSERT_EQ(o.o.num, d.o.num) << k;
        for (int i = 0; i < o.o.num; i++) {
            ASSERT_EQ(o.o.s[i].type, d.o.s[i].type) << k << " piece " << i;
            if (o.o.s[i].type == MAT_SHAPE_SEG) {
                EXPECT_NEAR(o.o.s[i].s.seg.ps.x, d.o.s[i].s.seg.ps.x, 6.0);
                EXPECT_NEAR(o.o.s[i].s.seg.pe.y, d.o.s[i].s.seg.pe.y, 6.0);
                continue;
            }
            const mat_curve &ic = o.o.s[i].s.curve;
            const dcurve &dc = d.o.s[i].s.curve;
            // A reversed piece would have the same circle but cover the other part of it, so the
            // direction has to agree exactly while the points may differ.
            EXPECT_EQ(MAT_CURVE_GET_CW(ic.flags), MAT_CURVE_GET_CW(dc.flags)) << k << " piece " << i;
            EXPECT_NEAR(ic.ps.x, dc.ps.x, 6.0) << k << " piece " << i;
            EXPECT_NEAR(ic.ps.y, dc.ps.y, 6.0) << k << " piece " << i;
            EXPECT_NEAR(ic.pe.x, dc.pe.x, 6.0) << k << " piece " << i;
            EXPECT_NEAR(ic.pe.y, dc.pe.y, 6.0) << k << " piece " << i;
            EXPECT_NEAR(ic.pc.x, dc.pc.x, 6.0) << k << " piece " << i;
            EXPECT_NEAR(ic.pc.y, dc.pc.y, 6.0) << k << " piece " << i;
        }
    }
}

/* ======================================================================
 * Point in outline
 * ====================================================================== */

TEST(QueryPtInOutline, CirclesAndErrors)
{
    Outline o;
    mat_circle c = {{0, 0}, 100};
    ASSERT_EQ(mat__trans_circle_outline(&c, &o.o), 0);
    // 60^2 + 80^2 = 10,000 = 100^2, so the point is exactly on the circle and counts as inside.
    // One unit further right the sum is 10,121, which is outside.
    EXPECT_EQ(in_outline(o.o, 60, 80), 1); /* on the circle */
    EXPECT_EQ(in_outline(o.o, 61, 80), 0);
    EXPECT_EQ(in_outline(o.o, 0, 0), 1);

    /* A ring: inside between the circles; a ray touching the inner circle
     * at its top counts nothing. */
    mat_arc ring = make_arc(1000, 0, 1000, 0, 0, 0, 0, 100);
    ASSERT_EQ(mat__trans_arc_outline(&ring, &o.o), 0);
    EXPECT_EQ(in_outline(o.o, 0, 0), 0);
    EXPECT_EQ(in_outline(o.o, -1000, 0), 1);
    // About 1030 from the centre, so between 900 and 1100. Its horizontal line y = 900 touches the
    // inner circle at (0,900) without crossing it; counting that touch as one crossing would turn
    // the answer round.
    EXPECT_EQ(in_outline(o.o, -500, 900), 1);
    EXPECT_EQ(in_outline(o.o, -500, -900), 1);
    EXPECT_EQ(in_outline(o.o, 0, 1200), 0);
    EXPECT_EQ(in_outline(o.o, 1101, 0), 0);

    point p = {0, 0};
    int in = 0;
    auto checks = checks_of([&] {
        EXPECT_EQ(mat_query_pt_in_outline(nullptr, 0, &p, &in), MAT_QUERY_ERR_ARG);
        EXPECT_EQ(mat_query_pt_in_outline(&o.o, 0, BAD_PTR(point), &in), MAT_QUERY_ERR_ARG);
    });
    EXPECT_EQ(checks, std::vector<std::string>(2, "((unsigned int)(outline) > 1000) && ((unsigned int)(point) > 1000)"));

    point pt = {5, 5};
    ASSERT_EQ(mat__trans_point_outline(&pt, &o.o), 0);
    ASSERT_EQ(mat_trans_outline_add(&o.o, &pt, MAT_SHAPE_POINT), 0);
    // The box is widened by hand so that the point lies well inside it and the query has to look
    // at the pieces. Two points bound no region, so this outline is refused.
    o.o.lim = make_limits(0, 0, 10, 10);
    in = 7;
    checks = checks_of([&] { EXPECT_EQ(mat_query_pt_in_outline(&o.o, 0, &pt, &in), MAT_QUERY_ERR_ARG); });
    // The condition compares a value with itself and is false for any type, so the text appears
    // whenever that branch is reached.
    EXPECT_EQ(checks, (std::vector<std::string>{"shape->type != shape->type"}));
    EXPECT_EQ(in, 7); /* not written on failure */
}

TEST(QueryPtInOutline, BoundaryAndBox)
{
    Outline o;
    mat_rect rc = {{0, 0}, 100, 50};
    ASSERT_EQ(mat__trans_rect_outline(&rc, &o.o), 0);
    // Points on the boundary count as inside, corners included, while one unit beyond the box
    // gives 0.
    EXPECT_EQ(in_outline(o.o, 0, 0), 1);    /* corner */
    EXPECT_EQ(in_outline(o.o, 50, 50), 1);  /* top side */
    EXPECT_EQ(in_outline(o.o, 100, 20), 1); /* right side */
    EXPECT_EQ(in_outline(o.o, 50, 25), 1);
    EXPECT_EQ(in_outline(o.o, 101, 25), 0);
    EXPECT_EQ(in_outline(o.o, -1, 25), 0);

    mat_line l = make_line(0, 0, 0, 100, 10, MAT_CAP_ROUND);
    ASSERT_EQ(mat__trans_line_outline(&l, &o.o), 0);
    EXPECT_EQ(in_outline(o.o, 0, -10), 1);  /* bottom of the lower cap */
    // From the cap's centre (0,100) the point is hypot(10, 10) = 14.1 away, more than the radius
    // 10, although it lies in the outline's box.
    EXPECT_EQ(in_outline(o.o, 10, 110), 0); /* box corner, outside the cap */
    EXPECT_EQ(in_outline(o.o, -10, 50), 1); /* on a side */
    EXPECT_EQ(in_outline(o.o, 0, 105), 1);
    EXPECT_EQ(in_outline(o.o, 0, 0), 1);    /* the ray through both cap ends */
    EXPECT_EQ(in_outline(o.o, -20, 0), 0);
}

/* A piece count outside the room is refused, never written through. */
TEST(TransOutline, CountOutsideTheRoomIsRefused)
{
    const point pt = {1, 2};
    const dpt dp = {1.0, 2.0};
    struct Case {
        int num, n_alloc;
    };
    // Negative counts, counts above the room, and an empty list whose room is negative: 0 <= -3 is
    // false, so the last one fails the same check.
    const Case cases[] = {{-1, 4}, {-1000000, 4}, {5, 4}, {1000, 4}, {0, -3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.n_alloc));
        Outline o;
        // The array really has four entries, whatever the two fields claim afterwards. The
        // destructor looks only at s, so the false counts do not disturb the release.
        ASSERT_EQ(mat__trans_outline_alloc(&o.o, 4), 0);
        o.o.num = c.num;
        o.o.n_alloc = c.n_alloc;
        int st = 0;
        auto checks = checks_of([&] { st = mat_trans_outline_add(&o.o, &pt, MAT_SHAPE_POINT); });
        EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
        EXPECT_EQ(checks, (std::vector<std::string>{"outline->num >= 0 && outline->num <= outline->n_alloc"}));

        DOutline d;
        // Allocated from the same service that the holder frees to. The entries are left unset,
        // which is fine because the refused call must not read them.
        d.o.s = (dshape *)TOV_MALLOC(4 * sizeof(dshape));
        d.o.num = c.num;
        d.o.n_alloc = c.n_alloc;
        checks = checks_of([&] { st = mat_trans_doutline_add(&d.o, &dp, MAT_SHAPE_POINT); });
        EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
        EXPECT_EQ(checks, (std::vector<std::string>{"outline->num >= 0 && outline->num <= outline->n_alloc"}));
    }

    /* Pieces claimed without an array are not read. */
    Outline src;
    // s is still null while num claims three pieces, so the conversion has to test the array
    // before it reads the first one.
    src.o.num = 3;
    DOutline d;
    int st = 0;
    auto checks = checks_of([&] { st = mat_trans_outline2doutline(&d.o, &src.o); });
    EXPECT_EQ(st, MAT_TRANS_ERR_ARG);
    EXPECT_EQ(checks, (std::vector<std::string>{"((unsigned int)(outline->s) > 1000)"}));
    EXPECT_EQ(d.o.num, 0);
}

/* A stroked arc whose caps cross far from its centre: the crossings are
 * compared by exact squared distances (they exceed 64 bits here). */
TEST(TransArcOutline, CrossingCapsFarFromTheCentre)
{
    mat_arc a;
    memset(&a, 0, sizeof a);
    // The centre is 1.7e9 from the ends and the outer crossing lies about 1.6e9 beyond them. Its
    // distance from the centre is about 3.3e9, whose square, 1.09e19, no longer fits a signed
    // 64-bit integer.
    a.pc = {-2100000000, 0};
    // The ends are 2,000,000 apart, far more than 500, and the pen has a half width of 1.6e9, so
    // the caps overlap almost completely and cross at two widely separated points.
    a.ps = {-400000000, 1000000};
    a.pe = {-400000000, -1000000};
    a.w = MAT_W_MAKE(1600000000, MAT_CAP_ROUND);
    Outline o;
    ASSERT_EQ(mat__trans_arc_outline(&a, &o.o), 0);
    ASSERT_EQ(o.o.num, 6);
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(o.o.s[i].type, MAT_SHAPE_CURVE) << i;
    /* Piece 2 ends at the outer crossing, piece 5 at the inner one; the
     * outer lies beyond the ends, the inner short of them. */
    const point outer = o.o.s[1].s.curve.pe, inner = o.o.s[4].s.curve.pe;
    EXPECT_GT(outer.x, a.ps.x);
    EXPECT_LT(inner.x, a.ps.x);
    // The two ends mirror each other in the x axis, so both crossings lie on it; one unit is
    // allowed for rounding.
    EXPECT_NEAR(outer.y, 0, 1);
    EXPECT_NEAR(inner.y, 0, 1);
}
