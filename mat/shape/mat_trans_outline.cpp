/*
 * mat_trans_outline.cpp -- outlines of feature shapes.
 *
 * Distances and intersections between features are computed on simple
 * pieces only: points, segments, zero-width arcs and circles.  An outline
 * is the list of such pieces bounding one feature, with the feature's box.
 * This file keeps the outline lists and builds the outlines of points,
 * segments, arcs, circles, squares, rectangles and strokes; it also gives
 * the polygon a square-cap stroke covers, the hexagon a square pen sweeps
 * and a segment whose ends are moved outward.
 */
#include "mat/shape/mat_trans.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_points.h"
#include "mat/shape/mat_poly.h"
#include "mat/query/mat_query.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

/* ======================================================================
 * Lists of pieces
 * ====================================================================== */

/*
 * Makes room for one more piece of `size` bytes.  The list grows by
 * MAT_TRANS_OUTLINE_GROW pieces; when that fails the old array goes too, so
 * the caller is never left with a half-valid list.
 */
static int mat_trans_outline_room(void **s, int *num, int *n_alloc, size_t size)
{
    /* A count outside the room would place the piece outside the array. */
    TOV_CHECK(*num >= 0 && *num <= *n_alloc, "outline->num >= 0 && outline->num <= outline->n_alloc",
              MAT_TRANS_ERR_ARG);
    // A free slot in a valid array needs no work. The room is only ensured here: num stays as it
    // is, and the caller raises it once the piece is in place.
    if (*num < *n_alloc && TOV_PTR_OK(*s))
        return 0;
    // Worked out in 64 bits so that neither the sum nor the byte count wraps before it is compared
    // with INT_MAX. A request above that limit becomes a null buffer and takes the same path as a
    // failed allocation.
    const long long want = (long long)*n_alloc + MAT_TRANS_OUTLINE_GROW;
    void *_new_buf = want * (long long)size > INT_MAX
                         ? nullptr
                         : tov__mem_realloc(TOV_PTR_OK(*s) ? *s : nullptr, (int)(want * (long long)size), 1,
                                            __FILE__, __LINE__);
    if (!TOV_PTR_OK(_new_buf)) {
        tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
        // The old array is still held at this point, so it is released before the three fields are
        // reset to an empty list. The pieces collected so far are lost with it.
        if (TOV_PTR_OK(*s))
            TOV_FREE(*s);
        *s = nullptr;
        *num = 0;
        *n_alloc = 0;
        return MAT_TRANS_ERR_ARG;
    }
    *s = _new_buf;
    *n_alloc = (int)want;
    return 0;
}

// Gives the outline an empty array with room for ns pieces. The old value of outline->s is neither
// read nor released, so the struct may be uninitialised, but an array it already owns must be
// freed first. The box is left unset.
int mat__trans_outline_alloc(outline *outline, int ns)
{
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    TOV_ASSERT(ns > 0, MAT_TRANS_ERR_ARG);
    outline->s = (shape *)TOV_MALLOC((size_t)ns * sizeof(shape));
    if (!TOV_PTR_OK(outline->s)) {
        // The fields are put into the empty state before the check reports the failure, so a later
        // add sees num and n_alloc agree and can start a new array.
        outline->s = nullptr;
        outline->num = outline->n_alloc = 0;
        TOV_CHECK(0, "outline->s != ((void *)0)", MAT_TRANS_ERR_ARG);
    }
    outline->n_alloc = ns;
    outline->num = 0;
    return 0;
}

// Appends a copy of the payload, so the caller may pass a local variable. The payload must really
// be of the type that kind stands for, since its size is taken from kind alone. It must not point
// into this outline's own array, which may move when it grows. The box is not updated.
int mat_trans_outline_add(outline *outline, const void *payload, int kind)
{
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(payload, MAT_TRANS_ERR_ARG);
    // The size of the payload itself, not of the slot: copying sizeof(shape) bytes would read past
    // the end of a smaller payload such as a point.
    size_t size;
    switch (kind) {
    case MAT_SHAPE_POINT: size = sizeof(point); break;
    case MAT_SHAPE_SEG: size = sizeof(mat_seg); break;
    case MAT_SHAPE_CURVE: size = sizeof(mat_curve); break;
    case MAT_SHAPE_CIRCLE: size = sizeof(mat_circle); break;
    default: TOV_CHECK(0, "shape_type & 0", MAT_TRANS_ERR_OUTLINE);
    }
    // The helper serves both list types through a void pointer, so the array pointer travels
    // through a local variable.
    void *s = outline->s;
    int st = mat_trans_outline_room(&s, &outline->num, &outline->n_alloc, sizeof(shape));
    // Written back before the status is looked at. On failure the helper has freed the array and
    // set s to null, and returning first would leave outline->s pointing at freed memory.
    outline->s = (shape *)s;
    if (st != 0)
        return TOV_TRACED(st);
    shape *piece = &outline->s[outline->num];
    // Clears the whole slot, so the bytes of the union that a smaller payload does not cover are
    // zero rather than leftovers.
    memset(piece, 0, sizeof *piece);
    piece->type = kind;
    memcpy(&piece->s, payload, size);
    outline->num++;
    return 0;
}

// The same append for the list with double coordinates. The payload must be a dpt, dseg, dcurve or
// dcircle; passing an integer piece would copy the wrong bytes under a valid kind.
int mat_trans_doutline_add(doutline *doutline, const void *payload, int kind)
{
    TOV_CHECK_PTR(doutline, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(payload, MAT_TRANS_ERR_ARG);
    size_t size;
    switch (kind) {
    case MAT_SHAPE_POINT: size = sizeof(dpt); break;
    case MAT_SHAPE_SEG: size = sizeof(dseg); break;
    case MAT_SHAPE_CURVE: size = sizeof(dcurve); break;
    case MAT_SHAPE_CIRCLE: size = sizeof(dcircle); break;
    default: TOV_CHECK(0, "shape_type & 0", MAT_TRANS_ERR_OUTLINE);
    }
    void *s = doutline->s;
    int st = mat_trans_outline_room(&s, &doutline->num, &doutline->n_alloc, sizeof(dshape));
    doutline->s = (dshape *)s;
    if (st != 0)
        return TOV_TRACED(st);
    dshape *piece = &doutline->s[doutline->num];
    memset(piece, 0, sizeof *piece);
    piece->type = kind;
    memcpy(&piece->s, payload, size);
    doutline->num++;
    return 0;
}

static dpt mat_trans_pt2dpt(point p)
{
    dpt d = {(double)p.x, (double)p.y};
    return d;
}

// Appends the pieces of outline to doutline in their order, converting each coordinate to double.
// Pieces already in doutline stay, so a caller who wants only the new ones must empty it first.
// The box is not carried over.
int mat_trans_outline2doutline(doutline *doutline, const outline *outline)
{
    TOV_CHECK_PTR(doutline, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    // The array pointer matters only when there are pieces to read, so an empty outline without an
    // array passes and adds nothing.
    TOV_CHECK(outline->num <= 0 || TOV_PTR_OK(outline->s), "((unsigned int)(outline->s) > 1000)",
              MAT_TRANS_ERR_ARG);
    for (int i = 0; i < outline->num; i++) {
        const shape *piece = &outline->s[i];
        switch (piece->type) {
        case MAT_SHAPE_POINT: {
            dpt d = mat_trans_pt2dpt(piece->s.point);
            TOV_TRY(mat_trans_doutline_add(doutline, &d, MAT_SHAPE_POINT));
            break;
        }
        case MAT_SHAPE_SEG: {
            dseg d = {mat_trans_pt2dpt(piece->s.seg.ps), mat_trans_pt2dpt(piece->s.seg.pe)};
            TOV_TRY(mat_trans_doutline_add(doutline, &d, MAT_SHAPE_SEG));
            break;
        }
        case MAT_SHAPE_CURVE: {
            const mat_curve *c = &piece->s.curve;
            dcurve d;
            d.ps = mat_trans_pt2dpt(c->ps);
            d.pe = mat_trans_pt2dpt(c->pe);
            d.pc = mat_trans_pt2dpt(c->pc);
            d.flags = c->flags;
            TOV_TRY(mat_trans_doutline_add(doutline, &d, MAT_SHAPE_CURVE));
            break;
        }
        case MAT_SHAPE_CIRCLE: {
            dcircle d = {mat_trans_pt2dpt(piece->s.circle.pc), (double)piece->s.circle.r};
            TOV_TRY(mat_trans_doutline_add(doutline, &d, MAT_SHAPE_CIRCLE));
            break;
        }
        default:
            // An unknown kind ends the conversion with an error; the pieces before it have already
            // been appended.
            TOV_CHECK(0, "outline->s[i].type & 0", MAT_TRANS_ERR_OUTLINE);
        }
    }
    return 0;
}

/* ======================================================================
 * Outlines of the plain kinds
 * ====================================================================== */

int mat__trans_point_outline(const point *pt, outline *outline)
{
    TOV_CHECK_PTR(pt, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    // Resetting num drops the old pieces but keeps the array for reuse, as the other public
    // outline builders here do too. The outline must therefore come in with a valid s and n_alloc,
    // not as raw memory.
    outline->num = 0;
    outline->lim.x_min = outline->lim.x_max = pt->x;
    outline->lim.y_min = outline->lim.y_max = pt->y;
    TOV_TRY(mat_trans_outline_add(outline, pt, MAT_SHAPE_POINT));
    return 0;
}

int mat__trans_seg_outline(const mat_seg *seg, outline *outline)
{
    TOV_CHECK_PTR(seg, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    outline->num = 0;
    // The box is set before the piece is added, so a failing add leaves a new box beside a list
    // that lacks its piece. The outline is usable only when 0 is returned.
    TOV_TRY(mat__trans_seg_limits(seg, &outline->lim));
    TOV_TRY(mat_trans_outline_add(outline, seg, MAT_SHAPE_SEG));
    return 0;
}

/* Box c +- r, kept in the int range. */
static limits mat_trans_box_about(point c, long long r)
{
    // The sums are made in 64 bits and then clamped, so a feature near the edge of the int range
    // gets a cut box rather than one that wraps to the other side. For c = (10, 20) and r = 5 the
    // box is (5, 15)-(15, 25).
    limits l = {mat_clamp((long long)c.x - r), mat_clamp((long long)c.y - r),
                mat_clamp((long long)c.x + r), mat_clamp((long long)c.y + r)};
    return l;
}

int mat__trans_circle_outline(const mat_circle *circle, outline *outline)
{
    TOV_CHECK_PTR(circle, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    // A negative radius would swap the lower and upper limits of the box.
    TOV_ASSERT(circle->r >= 0, MAT_TRANS_ERR_ARG);
    outline->num = 0;
    outline->lim = mat_trans_box_about(circle->pc, circle->r);
    TOV_TRY(mat_trans_outline_add(outline, circle, MAT_SHAPE_CIRCLE));
    return 0;
}

int mat__trans_curve_outline(const mat_curve *curve, outline *outline)
{
    TOV_CHECK_PTR(curve, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    outline->num = 0;
    // The box of an arc cannot be taken from its two ends alone, because the arc may bulge beyond
    // them.
    TOV_TRY(mat__trans_curve_limits(curve, &outline->lim));
    TOV_TRY(mat_trans_outline_add(outline, curve, MAT_SHAPE_CURVE));
    return 0;
}

/* The four sides of the box (x0, y0)-(x1, y1): left, top and right run
 * round the box, the bottom from the lower-left to the lower-right corner. */
static int mat_trans_box_sides(outline *outline, int x0, int y0, int x1, int y1)
{
    // Sides are appended to whatever the list holds, so the callers set num to 0 beforehand.
    const mat_seg sides[4] = {{{x0, y0}, {x0, y1}}, {{x0, y1}, {x1, y1}}, {{x1, y1}, {x1, y0}}, {{x0, y0}, {x1, y0}}};
    outline->lim.x_min = x0;
    outline->lim.y_min = y0;
    outline->lim.x_max = x1;
    outline->lim.y_max = y1;
    // Four segments are added even for a flat box. With x0 == x1 the left and right sides
    // coincide, and the top and bottom shrink to points.
    for (int i = 0; i < 4; i++)
        TOV_TRY(mat_trans_outline_add(outline, &sides[i], MAT_SHAPE_SEG));
    return 0;
}

int mat__trans_square_outline(const mat_square *square, outline *outline)
{
    TOV_CHECK_PTR(square, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    TOV_ASSERT(square->r >= 0, MAT_TRANS_ERR_ARG);
    outline->num = 0;
    // The sides are taken from the clamped box, so the pieces and outline->lim agree even where
    // the square was cut at the int range.
    const limits b = mat_trans_box_about(square->pc, square->r);
    TOV_TRY(mat_trans_box_sides(outline, b.x_min, b.y_min, b.x_max, b.y_max));
    return 0;
}

int mat__trans_rect_outline(const mat_rect *rect, outline *outline)
{
    TOV_CHECK_PTR(rect, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    TOV_ASSERT(rect->w >= 0 && rect->h >= 0, MAT_TRANS_ERR_ARG);
    outline->num = 0;
    // The rectangle is stored as its lower-left corner with width and height, so the upper-right
    // corner is summed in 64 bits first. For pll = (5, 15), w = 30, h = 10 the sides run round (5,
    // 15)-(35, 25).
    TOV_TRY(mat_trans_box_sides(outline, rect->pll.x, rect->pll.y,
                                mat_clamp((long long)rect->pll.x + rect->w),
                                mat_clamp((long long)rect->pll.y + rect->h)));
    return 0;
}

/* ======================================================================
 * Strokes
 * ====================================================================== */

/* The move record of the square-cap stroke: one per thread, its distance
 * rewritten on every call. */
static thread_local ext_struc mat_trans_sqr_ext = {0, 1, 1, {0}};

// The result comes in two forms. A stroke parallel to an axis gives MAT_SHAPE_RECT and allocates
// nothing; a slanted one gives MAT_SHAPE_CONT with a new polygon in s.cont, which the caller must
// free. The shape is written only on success.
int mat__trans_sqr_line_shape(const mat_line *line, shape *shape)
{
    TOV_CHECK_PTR(line, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    TOV_CHECK(MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE, "line->w.cap == 1", MAT_TRANS_ERR_ARG);
    const long long r = MAT_W_GET_R(line->w);
    const point ps = line->seg.ps, pe = line->seg.pe;

    // A stroke of zero length also belongs here and becomes a square of side 2r; further down its
    // length would be a zero divisor. Example: (10, 20)-(30, 20) with r = 5 gives pll = (5, 15), w
    // = 30 and h = 10.
    if (ps.x == pe.x || ps.y == pe.y) {
        const long long x0 = ps.x < pe.x ? ps.x : pe.x, y0 = ps.y < pe.y ? ps.y : pe.y;
        memset(shape, 0, sizeof *shape);
        shape->type = MAT_SHAPE_RECT;
        shape->s.rect.pll.x = mat_clamp(x0 - r);
        shape->s.rect.pll.y = mat_clamp(y0 - r);
        shape->s.rect.w = mat_clamp(llabs((long long)pe.x - ps.x) + 2 * r);
        shape->s.rect.h = mat_clamp(llabs((long long)pe.y - ps.y) + 2 * r);
        return 0;
    }

    /* A rotated rectangle: the axis lengthened by r at both ends, widened
     * by r to both sides along its left normal. */
    const point lo = ps.y < pe.y ? ps : pe, up = ps.y < pe.y ? pe : ps;
    // The ends were sorted by y, which differ here, so drawing the same segment the other way
    // round gives the same corners in the same order. Every field of the record is set again
    // before it is used.
    mat_trans_sqr_ext.type = 0;
    mat_trans_sqr_ext.dir = 1;
    mat_trans_sqr_ext.npoint = 1;
    mat_trans_sqr_ext.dist = (int)r;
    point a, b;
    TOV_TRY(mat__query_point_extr(&lo, &up, &mat_trans_sqr_ext, &a));
    TOV_TRY(mat__query_point_extr(&up, &lo, &mat_trans_sqr_ext, &b));
    // Measured between the lengthened ends, after they were rounded to integers. Since lo lies
    // below up, only the sign of dx can still vary.
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    const double len = sqrt(dx * dx + dy * dy);
    // The left normal (-dy, dx) scaled to length r. For a = (0, 0), b = (30, 40) and r = 10, len
    // is 50 and the normal is (-8, 6), which gives ap = (-8, 6), bp = (22, 46), bm = (38, 34) and
    // am = (8, -6).
    const long long nx = -(long long)mat_round((double)r * dy / len), ny = mat_round((double)r * dx / len);
    const point ap = {mat_clamp(a.x + nx), mat_clamp(a.y + ny)};
    const point bp = {mat_clamp(b.x + nx), mat_clamp(b.y + ny)};
    const point bm = {mat_clamp(b.x - nx), mat_clamp(b.y - ny)};
    const point am = {mat_clamp(a.x - nx), mat_clamp(a.y - ny)};
    point v[4];
    // Both branches walk the corners clockwise, with y pointing up; only the starting corner
    // changes with the slant.
    if (dx > 0) {
        v[0] = ap, v[1] = bp, v[2] = bm, v[3] = am;
    } else {
        v[0] = am, v[1] = ap, v[2] = bp, v[3] = bm;
    }

    mat_cont_struc edges[4];
    memset(edges, 0, sizeof edges);
    for (int i = 0; i < 4; i++) {
        MAT_REC_SET_TYPE(&edges[i], MAT_CONT_TYPE_SEG);
        edges[i].e.seg.ps = v[i];
        // The mask wraps the index, so edge 3 runs from v[3] back to v[0] and each edge starts
        // exactly where the last one ended.
        edges[i].e.seg.pe = v[(i + 1) & 3];
    }
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat__poly_create(6, &poly));
    // The address of poly is passed, so the call can replace the pointer. Use the variable
    // afterwards, not a copy taken earlier.
    int st = mat__poly_add_edges(&poly, edges, 4);
    if (st == 0)
        st = mat__poly_close(poly);
    if (st != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    // A polygon that did not close as an island is released and refused. As on the failure path
    // above, the shape has not been touched yet, so the caller has nothing to free.
    if (!MAT_POLY_GET_ISLAND(poly)) {
        mat__poly_free(poly);
        TOV_CHECK(0, "(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", MAT_TRANS_ERR_ARG);
    }
    memset(shape, 0, sizeof *shape);
    shape->type = MAT_SHAPE_CONT;
    shape->s.cont = poly;
    return 0;
}

/* Builds the contour of a closed point list in island/hole order. */
static int mat_trans_points2inh(const point *pts, int n, mat_cont_struc **cont_p)
{
    TOV_TRY(mat__cont_points2inh(pts, n, cont_p));
    return 0;
}

// Covers the area of a square with half side r, kept parallel to the axes, as it moves along the
// segment. This differs from the rotated rectangle of mat__trans_sqr_line_shape. On success the
// caller owns the contour in s.cont.
int mat__trans_sqr_line_pointed_shape(const mat_line *line, shape *shape)
{
    TOV_CHECK_PTR(line, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(shape, MAT_TRANS_ERR_ARG);
    // For a stroke parallel to an axis the swept area is a plain rectangle, and two of the six
    // corners would lie in the middle of its sides.
    TOV_CHECK((line->seg.ps.x != line->seg.pe.x) && (line->seg.ps.y != line->seg.pe.y),
              "((line->seg.ps.x != line->seg.pe.x) && (line->seg.ps.y != line->seg.pe.y))", MAT_TRANS_ERR_ARG);
    TOV_CHECK(MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE, "line->w.cap == 1", MAT_TRANS_ERR_ARG);
    TOV_CHECK(MAT_W_GET_R(line->w) > 0, "line->w.r > 0", MAT_TRANS_ERR_ARG);
    const long long r = MAT_W_GET_R(line->w);
    const point lf = line->seg.ps.x < line->seg.pe.x ? line->seg.ps : line->seg.pe;
    const point rt = line->seg.ps.x < line->seg.pe.x ? line->seg.pe : line->seg.ps;
    /* Corner offsets in units of r, in the order of the closed list. */
    static const int rising[6][3] = {{0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}};
    // Each row holds the end to use (0 for the left, 1 for the right) and the signs of the x and y
    // offsets. Both tables run counterclockwise with y up; they differ in which corner of each pen
    // square falls inside the hexagon and is left out.
    static const int falling[6][3] = {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}};
    const int(*corner)[3] = lf.y < rt.y ? rising : falling;
    point pts[7];
    // Example: lf = (0, 0), rt = (30, 40) and r = 10 use the rising table and give (-10, 10),
    // (-10, -10), (10, -10), (40, 30), (40, 50), (20, 50).
    for (int i = 0; i < 6; i++) {
        const point base = corner[i][0] ? rt : lf;
        pts[i].x = mat_clamp(base.x + corner[i][1] * r);
        pts[i].y = mat_clamp(base.y + corner[i][2] * r);
    }
    // The list is handed over closed, so the first corner is repeated and the count is 7, not 6.
    pts[6] = pts[0];
    mat_cont_struc *cont = nullptr;
    TOV_TRY(mat_trans_points2inh(pts, 7, &cont));
    memset(shape, 0, sizeof *shape);
    shape->type = MAT_SHAPE_CONT;
    shape->s.cont = cont;
    return 0;
}

/* The sides of a square-cap stroke: its rectangle, or the edges of its
 * rotated rectangle (the polygon is released on every path). */
static int mat_trans_sqr_line_outline(const mat_line *line, outline *outline)
{
    shape cover;
    TOV_TRY(mat__trans_sqr_line_shape(line, &cover));
    // The rectangle form owns no polygon, so this branch can return without releasing anything.
    if (cover.type == MAT_SHAPE_RECT) {
        const mat_rect *rc = &cover.s.rect;
        TOV_TRY(mat_trans_box_sides(outline, rc->pll.x, rc->pll.y, mat_clamp((long long)rc->pll.x + rc->w),
                                    mat_clamp((long long)rc->pll.y + rc->h)));
        return 0;
    }
    if (cover.type != MAT_SHAPE_CONT)
        TOV_CHECK(0, "shape.type & 0", MAT_TRANS_ERR_ARG);
    mat_cont_struc *poly = cover.s.cont;
    // From here on the status is carried in st rather than returned at once, because an early
    // return would skip the release of poly.
    int nedge = 0, st = mat__poly_get_nedges(poly, &nedge);
    for (int i = 0; st == 0 && i < nedge; i++) {
        const mat_cont_struc *edge = MAT_POLY_EDGE(poly, i);
        if (MAT_REC_TYPE(edge) != MAT_CONT_TYPE_SEG) {
            tov__log_assert("(((mat_cont_struc *) (edge))->flags.type) == 3", __FILE__, __LINE__);
            st = MAT_TRANS_ERR_ARG;
            break;
        }
        // The segment is copied into the outline, so the pieces stay valid after the polygon is
        // gone.
        st = mat_trans_outline_add(outline, &edge->e.seg, MAT_SHAPE_SEG);
    }
    if (st == 0)
        st = mat__poly_get_limits(poly, &outline->lim);
    // Reached on success and failure alike, and only after the limits have been read from the
    // polygon.
    mat__cont_free(poly);
    if (st != 0)
        return TOV_TRACED(st);
    return 0;
}

static int mat_trans_add_seg(outline *outline, int x0, int y0, int x1, int y1)
{
    const mat_seg s = {{x0, y0}, {x1, y1}};
    return mat_trans_outline_add(outline, &s, MAT_SHAPE_SEG);
}

static int mat_trans_add_curve(outline *outline, point ps, point pe, point pc, int cw)
{
    mat_curve c;
    c.ps = ps;
    c.pe = pe;
    c.pc = pc;
    // The flags are assigned as a whole because c starts out uninitialised; without the bit the
    // arc runs counterclockwise.
    c.flags = cw ? MAT_CURVE_CW_BIT : 0;
    return mat_trans_outline_add(outline, &c, MAT_SHAPE_CURVE);
}

/* A half-circle cap about pc of radius r from the start angle a over the
 * signed sweep, its ends rounded. */
static int mat_trans_cap(point pc, int r, double a, double sweep, mat_curve *cap)
{
    memset(cap, 0, sizeof *cap);
    cap->pc = pc;
    // The width passed on is the full one, twice the radius. The three values go by address, so
    // they are local copies and the caller's angle can serve for the second cap as well.
    double w = 2.0 * r, ang = a, sw = sweep;
    TOV_TRY(mat__trans_curve_representation(1, cap, &w, &ang, &sw));
    return 0;
}

/* Two sides and two half circles of a round-cap stroke of half width r. */
static int mat_trans_round_line_outline(const mat_line *line, int r, outline *outline)
{
    const point ps = line->seg.ps, pe = line->seg.pe;
    int line_type = -1;
    TOV_TRY(mat__query_line_type(line, &line_type));
    const long long rr = r;
    switch (line_type) {
    case 0: {
        // Both ends coincide, so one full circle replaces two half circles and two sides of no
        // length. The box below still holds, since the lower and upper end are the same point.
        const mat_circle c = {ps, r};
        TOV_TRY(mat_trans_outline_add(outline, &c, MAT_SHAPE_CIRCLE));
        break;
    }
    case 1: {
        // A vertical stroke. Both arcs run from the left side to the right one, so the turn
        // decides which way they bulge. With ps above pe, the arc at ps goes clockwise over the
        // top and the one at pe counterclockwise under the bottom.
        const int xl = mat_clamp(ps.x - rr), xr = mat_clamp(ps.x + rr);
        TOV_TRY(mat_trans_add_seg(outline, xl, ps.y, xl, pe.y));
        TOV_TRY(mat_trans_add_seg(outline, xr, ps.y, xr, pe.y));
        TOV_TRY(mat_trans_add_curve(outline, point{xl, ps.y}, point{xr, ps.y}, ps, pe.y < ps.y));
        TOV_TRY(mat_trans_add_curve(outline, point{xl, pe.y}, point{xr, pe.y}, pe, !(pe.y < ps.y)));
        break;
    }
    case 2: {
        // A horizontal stroke. Both arcs run from the bottom side to the top one. When ps is the
        // left end its arc goes clockwise and bulges left, while the arc at pe goes the other way
        // and bulges right.
        const int yb = mat_clamp(ps.y - rr), yt = mat_clamp(ps.y + rr);
        TOV_TRY(mat_trans_add_seg(outline, ps.x, yb, pe.x, yb));
        TOV_TRY(mat_trans_add_seg(outline, ps.x, yt, pe.x, yt));
        TOV_TRY(mat_trans_add_curve(outline, point{ps.x, yb}, point{ps.x, yt}, ps, ps.x < pe.x));
        TOV_TRY(mat_trans_add_curve(outline, point{pe.x, yb}, point{pe.x, yt}, pe, !(ps.x < pe.x)));
        break;
    }
    case 3: {
        /* Both caps start on the same side of the axis, so their starts and
         * their ends are joined by the two sides. */
        const double a = atan2((double)ps.y - pe.y, (double)ps.x - pe.x) + M_PI / 2.0;
        mat_curve cap1, cap2;
        // Opposite sweeps make each cap pass outside its own end. For ps = (0, 0), pe = (30, 40)
        // and r = 10 the caps start at about (8, -6) and (38, 34) and end at about (-8, 6) and
        // (22, 46).
        TOV_TRY(mat_trans_cap(ps, r, a, -M_PI, &cap1));
        TOV_TRY(mat_trans_cap(pe, r, a, M_PI, &cap2));
        TOV_TRY(mat_trans_outline_add(outline, &cap1, MAT_SHAPE_CURVE));
        TOV_TRY(mat_trans_outline_add(outline, &cap2, MAT_SHAPE_CURVE));
        // The sides take their ends from the finished caps, not from a calculation of their own,
        // so the rounded arcs and segments meet exactly.
        TOV_TRY(mat_trans_add_seg(outline, cap1.ps.x, cap1.ps.y, cap2.ps.x, cap2.ps.y));
        TOV_TRY(mat_trans_add_seg(outline, cap1.pe.x, cap1.pe.y, cap2.pe.x, cap2.pe.y));
        break;
    }
    default:
        TOV_CHECK(0, "line_type & 0", MAT_TRANS_ERR_OUTLINE);
    }
    // One box serves all four cases: the extent of the two ends widened by r. It comes from the
    // axis, not from the rounded pieces.
    outline->lim.x_min = mat_clamp((long long)(ps.x < pe.x ? ps.x : pe.x) - rr);
    outline->lim.y_min = mat_clamp((long long)(ps.y < pe.y ? ps.y : pe.y) - rr);
    outline->lim.x_max = mat_clamp((long long)(ps.x < pe.x ? pe.x : ps.x) + rr);
    outline->lim.y_max = mat_clamp((long long)(ps.y < pe.y ? pe.y : ps.y) + rr);
    return 0;
}

int mat__trans_line_outline(const mat_line *line, outline *outline)
{
    TOV_CHECK_PTR(line, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(outline, MAT_TRANS_ERR_ARG);
    outline->num = 0;
    // A width value below 2 stands for the bare segment and is settled before the cap is looked
    // at. From there on w is read only through its cap and half-width macros.
    if (line->w < 2) {
        TOV_TRY(mat__trans_seg_limits(&line->seg, &outline->lim));
        TOV_TRY(mat_trans_outline_add(outline, &line->seg, MAT_SHAPE_SEG));
        return 0;
    }
    if (MAT_W_GET_CAP(line->w) == MAT_CAP_SQUARE) {
        TOV_TRY(mat_trans_sqr_line_outline(line, outline));
        return 0;
    }
    TOV_TRY(mat_trans_round_line_outline(line, MAT_W_GET_R(line->w), outline));
    return 0;
}

/* One axis of mat__trans_enl_trim_segment. */
static void mat_trans_enl_axis(int a, int b, int d, int *na, int *nb)
{
    *na = a;
    *nb = b;
    // An axis on which the ends agree has no outward direction and stays put, which keeps
    // horizontal and vertical segments straight. For (10, 5)-(30, 5) and d = 4 the result is (6,
    // 5)-(34, 5).
    if (a == b)
        return;
    // Remembers which end was the higher one, so the moved values go back to the ends they came
    // from and the segment keeps its direction.
    const bool a_hi = a > b;
    const long long lo = (long long)(a_hi ? b : a) - d, hi = (long long)(a_hi ? a : b) + d;
    // A negative d trims. With a = 10, b = 16 and d = -5, lo becomes 15 and hi 11; they have
    // crossed, so both ends become 13. The halving drops any fraction towards zero.
    long long new_lo = lo, new_hi = hi;
    if (lo > hi) /* the ends passed each other: both meet in the middle */
        new_lo = new_hi = ((long long)a + b) / 2;
    *na = mat_clamp(a_hi ? new_hi : new_lo);
    *nb = mat_clamp(a_hi ? new_lo : new_hi);
}

// Moves the ends by d on each axis separately, not along the segment, so a slanted segment can
// change its slope: (0, 0)-(10, 20) with d = 5 becomes (-5, -5)-(15, 25).
int mat__trans_enl_trim_segment(const mat_seg *seg, int d, mat_seg *out)
{
    TOV_CHECK_PTR(seg, MAT_TRANS_ERR_ARG);
    TOV_CHECK_PTR(out, MAT_TRANS_ERR_ARG);
    // The input is copied before anything is written, so out may be the same object as seg.
    const mat_seg in = *seg;
    if (d == 0) {
        *out = in;
        return 0;
    }
    mat_seg res;
    mat_trans_enl_axis(in.ps.x, in.pe.x, d, &res.ps.x, &res.pe.x);
    mat_trans_enl_axis(in.ps.y, in.pe.y, d, &res.ps.y, &res.pe.y);
    *out = res;
    return 0;
}
