/*
 * mat_int_shape.cpp -- intersections of shapes with an area or a width:
 * the dispatch over two shapes of any kinds, the outline pairs and the
 * piece-by-piece intersection of two outlines.
 *
 * No new geometry is done here: each compound shape becomes its outline (a
 * few segments, arcs and circles) and the pieces are paired through the
 * simple routines of mat_int_pair.cpp.  The two work outlines are the
 * calling thread's.
 */
#include "mat/contour/mat_cont.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_box.h"
#include "mat/query/mat_int_work.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// ERR_ARG covers pointers, lists and outlines that fail their checks, and negative sizes in the
// square and rect pairs with a circle or an arc.
#define ERR_ARG MAT_INT_ERR_ARG
// Returned when two kinds have no routine: an outline piece other than segment, curve or circle,
// or a shape pair outside the dispatch table.
#define ERR_PAIR MAT_INT_ERR_PAIR
// Used by the line pairs for a negative radius, width or height, so a caller can tell bad
// dimensions from a bad pointer there.
#define ERR_DATA MAT_INT_ERR_DATA

// Two work outlines are needed because the walk in mat_int_outline2outline reads both at once. A
// new outline_pair call on the same thread overwrites them, so nothing may keep a pointer into
// them after the call returns.
static thread_local mat_int_work_outline s_first, s_second;

/* The list must be a constructed one before anything is written to it. */
#define CHECK_LIST(list) TOV_CHECK(MAT_INT_IS_VALID(list), MAT_INT_IS_VALID_TEXT, ERR_ARG)

// Common start of a routine that fills a list. It writes to the list at once, so the list check
// has to come before it. Running it twice before a point is added changes nothing more, which lets
// mat__int call it and then call routines that do so again.
static inline void frame_start(ip *list, int append)
{
    // With append set, the earlier points stay and new ones follow them; with append 0 only the
    // count is reset and the list's storage is left alone.
    if (!append)
        list->num = 0;
    // Cleared even when appending, so a tangent mark from an earlier call does not survive into
    // this one although that call's points do.
    list->tangent = 0;
}

/* ------------------------------------------------------------------ */
/* outline against outline                                             */
/* ------------------------------------------------------------------ */

/* A walk must not pass the pieces an outline holds. */
static int outline_sound(const outline *o)
{
    // A count of zero or less passes without a look at the piece pointer, since the loops over
    // such an outline never run. With a positive count the pointer must be usable and the count
    // within the allocated room: 5 pieces in room for 4 are refused.
    return o->num <= 0 || (TOV_PTR_OK(o->s) && o->num <= o->n_alloc);
}

// Pairs the pieces of one outline with those of the other and adds the points to the list. It has
// no append argument and does not reset the list: a caller that wants a fresh result must empty
// the list first, as outline_pair does through frame_start. Outlines of 4 and 3 pieces lead to 12
// pair calls.
int mat_int_outline2outline(ip *ip, const outline *outline1, const outline *outline2)
{
    // The pointers are tested before outline_sound, which reads through them.
    TOV_CHECK(TOV_PTR_OK(outline1) && TOV_PTR_OK(outline2), "outline1 != ((void *)0) && outline2 != ((void *)0)",
              ERR_ARG);
    TOV_CHECK(outline_sound(outline1),
              "outline1->num <= 0 || (outline1->s != ((void *)0) && outline1->num <= outline1->n_alloc)", ERR_ARG);
    TOV_CHECK(outline_sound(outline2),
              "outline2->num <= 0 || (outline2->s != ((void *)0) && outline2->num <= outline2->n_alloc)", ERR_ARG);
    CHECK_LIST(ip);
    // The first outline runs in the outer loop, so points are added in the order of its pieces,
    // and for one piece in the order of the second outline. An empty outline on either side gives
    // no pair calls and still ends in success.
    for (int i = 0; i < outline1->num; i++) {
        const shape *a = &outline1->s[i];
        for (int j = 0; j < outline2->num; j++) {
            const shape *b = &outline2->s[j];
            int st = 0;
            // The kinds are compared for equality here, not combined as in mat__int. In the mixed
            // pairs the operands follow the routine's signature, segment before curve or circle
            // and circle before curve, whichever outline the piece came from. The append argument
            // is 1 throughout, because 0 would ask a routine to drop the points of the pairs
            // before it.
            if (a->type == MAT_SHAPE_SEG && b->type == MAT_SHAPE_SEG)
                st = mat__int_seg2seg(&a->s.seg, &b->s.seg, ip, 1);
            else if (a->type == MAT_SHAPE_SEG && b->type == MAT_SHAPE_CURVE)
                st = mat__int_seg2curve(&a->s.seg, &b->s.curve, ip, 1);
            else if (a->type == MAT_SHAPE_CURVE && b->type == MAT_SHAPE_SEG)
                st = mat__int_seg2curve(&b->s.seg, &a->s.curve, ip, 1);
            else if (a->type == MAT_SHAPE_SEG && b->type == MAT_SHAPE_CIRCLE)
                st = mat__int_seg2circle(&a->s.seg, &b->s.circle, ip, 1);
            else if (a->type == MAT_SHAPE_CIRCLE && b->type == MAT_SHAPE_SEG)
                st = mat__int_seg2circle(&b->s.seg, &a->s.circle, ip, 1);
            else if (a->type == MAT_SHAPE_CURVE && b->type == MAT_SHAPE_CURVE)
                st = mat__int_curve2curve(&b->s.curve, &a->s.curve, ip, 1); /* the second piece first */
            else if (a->type == MAT_SHAPE_CIRCLE && b->type == MAT_SHAPE_CURVE)
                st = mat__int_circle2curve(&a->s.circle, &b->s.curve, ip, 1);
            else if (a->type == MAT_SHAPE_CURVE && b->type == MAT_SHAPE_CIRCLE)
                st = mat__int_circle2curve(&b->s.circle, &a->s.curve, ip, 1);
            else if (a->type == MAT_SHAPE_CIRCLE && b->type == MAT_SHAPE_CIRCLE)
                st = mat__int_circle2circle(&a->s.circle, &b->s.circle, ip, 1);
            else {
                // Reached when either piece is of another kind, for instance a rect that was not
                // broken into its sides. The failure is logged and the walk stops; points from
                // earlier pairs remain in the list.
                tov__log_assert("0", __FILE__, __LINE__);
                return ERR_PAIR;
            }
            // The first failing pair ends the walk before the duplicate pass below, so after an
            // error the list may hold a partial result with repeated points and should not be used
            // as an answer.
            if (st != 0)
                return TOV_TRACED(st);
        }
    }
    // Needed because neighbouring pieces share an end point: a crossing exactly at a corner can be
    // found once for each of the two pieces. The pass is given the whole list, so points kept from
    // earlier appended calls go through it too.
    TOV_TRY(mat_int_ip_unique(ip));
    return 0;
}

/* ------------------------------------------------------------------ */
/* outline pairs                                                       */
/* ------------------------------------------------------------------ */

/* An outline builder over a payload of any kind. */
typedef int (*outline_fn)(const void *payload, outline *o);

// These small adapters give the typed builders the one signature outline_fn asks for. Calling a
// builder directly through a pointer of a different function type would be undefined in C++, so
// the cast is made on the argument instead. The cast is right only when the payload is of the
// adapter's kind, which the *_side functions below see to.
static int seg_outline(const void *p, outline *o) { return mat__trans_seg_outline((const mat_seg *)p, o); }
static int curve_outline(const void *p, outline *o) { return mat__trans_curve_outline((const mat_curve *)p, o); }
static int line_outline(const void *p, outline *o) { return mat__trans_line_outline((const mat_line *)p, o); }
static int circle_outline(const void *p, outline *o)
{
    return mat__trans_circle_outline((const mat_circle *)p, o);
}
static int square_outline(const void *p, outline *o)
{
    return mat__trans_square_outline((const mat_square *)p, o);
}
static int rect_outline(const void *p, outline *o) { return mat__trans_rect_outline((const mat_rect *)p, o); }
static int arc_outline(const void *p, outline *o) { return mat__trans_arc_outline((const mat_arc *)p, o); }

/* One side of an outline pair: the payload, its coarse box and its
 * outline builder. */
struct side {
    // Borrowed from the caller and not freed here; it has to outlive the side, which lasts only
    // for the one intersection call.
    const void *payload;
    // Held by value and computed when the side is made, so the rejection test needs no outline.
    mat_int_box box;
    // Must match the kind behind the payload, since the void pointer carries no type for the
    // compiler to check.
    outline_fn build;
};

// The *_side functions are the one place where payload, box and builder are tied together, so a
// new kind needs one adapter and one line here. The payload goes to its box function at once,
// which is why the public routines check their pointers, and sizes where they test them, before
// making a side.
static side seg_side(const mat_seg *s) { return side{s, mat_int_seg_box(s), seg_outline}; }
static side curve_side(const mat_curve *c) { return side{c, mat_int_curve_box(c), curve_outline}; }
static side line_side(const mat_line *l) { return side{l, mat_int_line_box(l), line_outline}; }
static side circle_side(const mat_circle *c) { return side{c, mat_int_circle_box(c), circle_outline}; }
static side square_side(const mat_square *s) { return side{s, mat_int_square_box(s), square_outline}; }
static side rect_side(const mat_rect *r) { return side{r, mat_int_rect_box(r), rect_outline}; }
static side arc_side(const mat_arc *a) { return side{a, mat_int_arc_box(a), arc_outline}; }

/*
 * The body every outline pair shares, after its own checks: the frame, the
 * coarse boxes, both outlines, their intersections.
 */
static int outline_pair(const side &first, const side &second, ip *list, int append)
{
    // Comes before frame_start, which would otherwise write into something that is not a
    // constructed list.
    CHECK_LIST(list);
    // Done before the box test so that two shapes far apart still leave a proper result: with
    // append 0 an empty list, not the points of the previous call.
    frame_start(list, append);
    // Boxes that do not meet mean no intersection, which is success with nothing added. It also
    // saves building both outlines, the costlier part of the work.
    if (!mat_int_boxes_meet(first.box, second.box))
        return 0;
    // The builders fill the thread's work outlines, and a failure of either returns before the
    // walk. By then the list has been framed, so with append 0 it is empty after such an error.
    TOV_TRY(first.build(first.payload, &s_first.o));
    TOV_TRY(second.build(second.payload, &s_second.o));
    // The order first, second is kept, so the shape named first in the calling routine sets the
    // order of the points.
    int st = mat_int_outline2outline(list, &s_first.o, &s_second.o);
    return TOV_TRACED(st);
}

// Only the text passed along with a check; the condition tested is TOV_PTR_OK. The arguments are
// string literals joined by the compiler, so "seg" and "line" give a text that starts with
// ((unsigned int)(seg) > 1000). The list appears under the fixed name ip, and CHECK3 likewise uses
// a variable of that name, so a routine using it must call its list parameter ip.
#define PAIR_TEXT3(a, b) "((unsigned int)(" a ") > 1000) && ((unsigned int)(" b ") > 1000) && ((unsigned int)(ip) > 1000)"
// The same text without the list, for CHECK2 and for mat__int, which check the list separately.
#define PAIR_TEXT2(a, b) "((unsigned int)(" a ") > 1000) && ((unsigned int)(" b ") > 1000)"

/* The check of the two payloads and the list, in one text. */
#define CHECK3(a, b, na, nb) TOV_CHECK(TOV_PTR_OK(a) && TOV_PTR_OK(b) && TOV_PTR_OK(ip), PAIR_TEXT3(na, nb), ERR_ARG)
/* The check of the two payloads only; the list is checked on its own. */
#define CHECK2(a, b, na, nb)                                               \
    do {                                                                   \
        TOV_CHECK(TOV_PTR_OK(a) && TOV_PTR_OK(b), PAIR_TEXT2(na, nb), ERR_ARG); \
        TOV_CHECK_PTR(ip, ERR_ARG);                                        \
    } while (0)

// The pattern of the pair routines below: check the pointers, test sizes where the routine has
// such a test, make the two sides in the order of the routine's name and leave the rest to
// outline_pair. A refusal by these checks comes before the list is framed, so its old contents are
// still there.
int mat__int_seg2line(const mat_seg *seg, const mat_line *line, ip *ip, int append)
{
    CHECK3(seg, line, "seg", "line");
    return TOV_TRACED(outline_pair(seg_side(seg), line_side(line), ip, append));
}

// Passing the same line twice is possible as far as the work data goes: its outline is then built
// once into each of the two work outlines.
int mat__int_line2line(const mat_line *line1, const mat_line *line2, ip *ip, int append)
{
    CHECK3(line1, line2, "line1", "line2");
    return TOV_TRACED(outline_pair(line_side(line1), line_side(line2), ip, append));
}

int mat__int_line2circle(const mat_line *line, const mat_circle *circle, ip *ip, int append)
{
    CHECK3(line, circle, "line", "circle");
    // Tested before circle_side, so neither the box nor the outline is made from a negative
    // radius. A radius of 0 passes.
    TOV_CHECK(circle->r >= 0, "circle->r >= 0", ERR_DATA);
    return TOV_TRACED(outline_pair(line_side(line), circle_side(circle), ip, append));
}

int mat_int_line2square(const mat_line *line, const mat_square *square, ip *ip, int append)
{
    CHECK3(line, square, "line", "square");
    // For a square, r is the size that must not be negative; 0 is accepted here as well.
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_DATA);
    return TOV_TRACED(outline_pair(line_side(line), square_side(square), ip, append));
}

int mat__int_line2rect(const mat_line *line, const mat_rect *rect, ip *ip, int append)
{
    CHECK3(line, rect, "line", "rect");
    // Both sizes are tested on their own, so w = 10 with h = -1 is refused, while w = 10 with h =
    // 0 goes on to the outline.
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_DATA);
    return TOV_TRACED(outline_pair(line_side(line), rect_side(rect), ip, append));
}

// Neither kind has a size test here: the pointers are checked and both shapes go straight to their
// boxes and outlines.
int mat__int_seg2arc(const mat_seg *seg, const mat_arc *arc, ip *ip, int append)
{
    CHECK3(seg, arc, "seg", "arc");
    return TOV_TRACED(outline_pair(seg_side(seg), arc_side(arc), ip, append));
}

// The line is the first side, which is why mat__int asks pair_order for the line when it meets a
// line and a curve in either order.
int mat__int_line2curve(const mat_line *line, const mat_curve *curve, ip *ip, int append)
{
    CHECK3(line, curve, "line", "curve");
    return TOV_TRACED(outline_pair(line_side(line), curve_side(curve), ip, append));
}

int mat__int_line2arc(const mat_line *line, const mat_arc *arc, ip *ip, int append)
{
    CHECK3(line, arc, "line", "arc");
    return TOV_TRACED(outline_pair(line_side(line), arc_side(arc), ip, append));
}

int mat__int_square2circle(const mat_square *square, const mat_circle *circle, ip *ip, int append)
{
    CHECK2(square, circle, "square", "circle");
    // A negative size gives ERR_ARG here and in the three routines after this one that test sizes,
    // where the line pairs give ERR_DATA. A caller that sorts errors by code has to expect both.
    TOV_CHECK(square->r >= 0 && circle->r >= 0, "square->r >= 0 && circle->r >= 0", ERR_ARG);
    return TOV_TRACED(outline_pair(square_side(square), circle_side(circle), ip, append));
}

int mat__int_rect2circle(const mat_rect *rect, const mat_circle *circle, ip *ip, int append)
{
    CHECK2(rect, circle, "rect", "circle");
    // One check covers both shapes, so the code returned does not tell which of them had the
    // negative size; the check's text lists all three conditions.
    TOV_CHECK(rect->w >= 0 && rect->h >= 0 && circle->r >= 0, "rect->w >= 0 && rect->h >= 0 && circle->r >= 0",
              ERR_ARG);
    return TOV_TRACED(outline_pair(rect_side(rect), circle_side(circle), ip, append));
}

int mat_int_square2arc(const mat_square *square, const mat_arc *arc, ip *ip, int append)
{
    CHECK2(square, arc, "square", "arc");
    TOV_CHECK(square->r >= 0, "square->r >= 0", ERR_ARG);
    return TOV_TRACED(outline_pair(square_side(square), arc_side(arc), ip, append));
}

int mat__int_rect2arc(const mat_rect *rect, const mat_arc *arc, ip *ip, int append)
{
    CHECK2(rect, arc, "rect", "arc");
    TOV_CHECK(rect->w >= 0 && rect->h >= 0, "rect->w >= 0 && rect->h >= 0", ERR_ARG);
    return TOV_TRACED(outline_pair(rect_side(rect), arc_side(arc), ip, append));
}

// The arc comes first although the curve is the simpler kind; the dispatch relies on this order
// when it picks the arc as its first kind.
int mat__int_arc2curve(const mat_arc *arc, const mat_curve *curve, ip *ip, int append)
{
    CHECK2(arc, curve, "arc", "curve");
    return TOV_TRACED(outline_pair(arc_side(arc), curve_side(curve), ip, append));
}

int mat__int_rect2curve(const mat_rect *rect, const mat_curve *curve, ip *ip, int append)
{
    CHECK3(rect, curve, "rect", "curve");
    return TOV_TRACED(outline_pair(rect_side(rect), curve_side(curve), ip, append));
}

int mat_int_square2curve(const mat_square *square, const mat_curve *curve, ip *ip, int append)
{
    CHECK3(square, curve, "square", "curve");
    return TOV_TRACED(outline_pair(square_side(square), curve_side(curve), ip, append));
}

int mat__int_seg2rect(const mat_seg *seg, const mat_rect *rect, ip *ip, int append)
{
    CHECK3(seg, rect, "seg", "rect");
    return TOV_TRACED(outline_pair(seg_side(seg), rect_side(rect), ip, append));
}

int mat__int_seg2square(const mat_seg *seg, const mat_square *square, ip *ip, int append)
{
    CHECK3(seg, square, "seg", "square");
    return TOV_TRACED(outline_pair(seg_side(seg), square_side(square), ip, append));
}

// Circle first here, but square first in mat__int_square2circle: the order belongs to each routine
// and cannot be derived from the kinds.
int mat_int_circle2rect(const mat_circle *circle, const mat_rect *rect, ip *ip, int append)
{
    CHECK3(circle, rect, "circle", "rect");
    return TOV_TRACED(outline_pair(circle_side(circle), rect_side(rect), ip, append));
}

int mat__int_circle2arc(const mat_circle *circle, const mat_arc *arc, ip *ip, int append)
{
    CHECK2(circle, arc, "circle", "arc");
    return TOV_TRACED(outline_pair(circle_side(circle), arc_side(arc), ip, append));
}

/* ------------------------------------------------------------------ */
/* a shape against a contour                                           */
/* ------------------------------------------------------------------ */

static thread_local mat_int_work_outline s_shape;

#define CONT_OR_POLY_TEXT                                                                                          \
    "(((((mat_cont_struc *) (cont))->flags.type) == 0 && (((mat_cont_struc *) ((cont)+1))->flags.type) == 2) || ( " \
    "((((mat_cont_struc *) (cont))->flags.type) == 1 && (((mat_cont_struc *) ((cont)+1))->flags.type) == 2 ) && "  \
    "(((mat_cont_struc *) (cont))->e.poly.flags.is_checked)))"

/* The body of every shape-against-contour routine after its own check. */
static int shape_against_cont(const side &sh, const mat_cont_struc *cont, ip *list, int append)
{
    // Same opening order as in outline_pair: the list is checked, then framed, and only then is
    // the contour looked at. A refused contour therefore leaves an empty list when append is 0.
    CHECK_LIST(list);
    frame_start(list, append);
    // Accepts a contour, or a polygon that, by the check's text, has been marked as checked. It
    // must come before the reads below, because cont[1] is taken to be the record with the limits.
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), CONT_OR_POLY_TEXT, ERR_ARG);
    /* Damaged counts are refused whether or not the boxes meet. */
    int nrec = 0;
    // The count itself is not used afterwards; the call is made for its status.
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    // The contour's box comes from the limits stored in its second record, so a contour far from
    // the shape is dismissed without a walk over its records.
    if (!mat_int_boxes_meet(sh.box, mat_int_limits_box(&cont[1].e.lim.limits)))
        return 0;
    TOV_TRY(sh.build(sh.payload, &s_shape.o));
    // Only the shape is turned into an outline; the contour is passed on as it is. The shape has a
    // work outline of its own, so this path leaves s_first and s_second alone.
    int st = mat_int_outline2cont(&s_shape.o, cont, list);
    return TOV_TRACED(st);
}

// The segment goes through an outline like the larger shapes, so it shares the contour checks and
// the box test of shape_against_cont. mat__int uses this routine for a segment and a contour.
int mat_int_seg2cont_outline(const mat_seg *seg, const mat_cont_struc *cont, ip *ip, int append)
{
    CHECK3(seg, cont, "seg", "cont");
    return TOV_TRACED(shape_against_cont(seg_side(seg), cont, ip, append));
}

// In this group the shape is the first argument and the contour the second, so the dispatch always
// asks pair_order for the kind that is not the contour.
int mat_int_curve2cont(const mat_curve *curve, const mat_cont_struc *cont, ip *ip, int append)
{
    CHECK3(curve, cont, "curve", "cont");
    return TOV_TRACED(shape_against_cont(curve_side(curve), cont, ip, append));
}

int mat_int_line2cont(const mat_line *line, const mat_cont_struc *cont, ip *ip, int append)
{
    CHECK3(line, cont, "line", "cont");
    return TOV_TRACED(shape_against_cont(line_side(line), cont, ip, append));
}

// Only the pointers are checked here; the contour's own checks follow in shape_against_cont, after
// the list has been framed.
int mat__int_circle2cont(const mat_circle *circle, const mat_cont_struc *cont, ip *ip, int append)
{
    CHECK3(circle, cont, "circle", "cont");
    return TOV_TRACED(shape_against_cont(circle_side(circle), cont, ip, append));
}

int mat_int_square2cont(const mat_square *square, const mat_cont_struc *cont, ip *ip, int append)
{
    CHECK3(square, cont, "square", "cont");
    return TOV_TRACED(shape_against_cont(square_side(square), cont, ip, append));
}

int mat_int_rect2cont(const mat_rect *rect, const mat_cont_struc *cont, ip *ip, int append)
{
    CHECK3(rect, cont, "rect", "cont");
    return TOV_TRACED(shape_against_cont(rect_side(rect), cont, ip, append));
}

// A further kind of shape could be added to this group with just a side function and a routine of
// this form, plus its case in mat__int.
int mat_int_arc2cont(const mat_arc *arc, const mat_cont_struc *cont, ip *ip, int append)
{
    CHECK3(arc, cont, "arc", "cont");
    return TOV_TRACED(shape_against_cont(arc_side(arc), cont, ip, append));
}

/* ------------------------------------------------------------------ */
/* the dispatch                                                        */
/* ------------------------------------------------------------------ */

/*
 * The payloads in the order of the pair's routine: `first` from the shape
 * whose type word is the routine's first kind, `second` from the other (for
 * a pair of one kind, the shapes' own order).
 */
static inline void pair_order(const shape *shape1, const shape *shape2, int first_kind, const shape **first,
                              const shape **second)
{
    // Swaps only if the wanted kind is in shape2 and not already in shape1. For a rect and a
    // segment with the segment wanted first, swap is 1 and first becomes shape2; for a segment and
    // a rect it is 0 and the order stays.
    int swap = shape1->type != first_kind && shape2->type == first_kind;
    *first = swap ? shape2 : shape1;
    *second = swap ? shape1 : shape2;
}

// Entry point for two shapes of any listed kinds in either order. The shape types choose the
// routine, and its status is passed back. Because the shapes may be exchanged on the way, the
// order of the points found need not follow shape1.
int mat__int(const shape *shape1, const shape *shape2, ip *ip, int append)
{
    TOV_CHECK(TOV_PTR_OK(shape1) && TOV_PTR_OK(shape2), PAIR_TEXT2("shape1", "shape2"), ERR_ARG);
    CHECK_LIST(ip);
    // Framing the list here means that even an unknown pair leaves it empty when append is 0. It
    // also differs from calling a pair routine directly: a size refused inside the routine is then
    // reported with the list already reset.
    frame_start(ip, append);

    // The OR gives the same key for both orders, so a segment with a rect and a rect with a
    // segment share one case. This needs the kinds to be distinct bits; two combinations with
    // equal values would be duplicate case labels, which the compiler rejects. Two shapes of one
    // kind give that kind itself.
    const int key = shape1->type | shape2->type;
    const shape *a = nullptr, *b = nullptr;
    int st = 0;
    switch (key) {
    case MAT_SHAPE_SEG:
        // For two shapes of one kind there is nothing to sort, so they are passed in the caller's
        // order and a and b stay null.
        st = mat__int_seg2seg(&shape1->s.seg, &shape2->s.seg, ip, append);
        break;
    case MAT_SHAPE_CURVE:
        st = mat__int_curve2curve(&shape1->s.curve, &shape2->s.curve, ip, append);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_CURVE:
        // The kind named here must be the first parameter of the routine called next. If only one
        // of the two were changed, a and b would be read through the members of each other's
        // kinds.
        pair_order(shape1, shape2, MAT_SHAPE_SEG, &a, &b);
        st = mat__int_seg2curve(&a->s.seg, &b->s.curve, ip, append);
        break;
    case MAT_SHAPE_LINE:
        st = mat__int_line2line(&shape1->s.line, &shape2->s.line, ip, append);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_LINE:
        pair_order(shape1, shape2, MAT_SHAPE_SEG, &a, &b);
        st = mat__int_seg2line(&a->s.seg, &b->s.line, ip, append);
        break;
    case MAT_SHAPE_CURVE | MAT_SHAPE_LINE:
        // The line leads with a curve, but the segment leads with a line just above: the choice
        // follows the signature of each routine, not a ranking of the kinds.
        pair_order(shape1, shape2, MAT_SHAPE_LINE, &a, &b);
        st = mat__int_line2curve(&a->s.line, &b->s.curve, ip, append);
        break;
    case MAT_SHAPE_CIRCLE:
        st = mat__int_circle2circle(&shape1->s.circle, &shape2->s.circle, ip, append);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_CIRCLE:
        pair_order(shape1, shape2, MAT_SHAPE_SEG, &a, &b);
        st = mat__int_seg2circle(&a->s.seg, &b->s.circle, ip, append);
        break;
    case MAT_SHAPE_CURVE | MAT_SHAPE_CIRCLE:
        pair_order(shape1, shape2, MAT_SHAPE_CIRCLE, &a, &b);
        st = mat__int_circle2curve(&a->s.circle, &b->s.curve, ip, append);
        break;
    case MAT_SHAPE_LINE | MAT_SHAPE_CIRCLE:
        // Leads to a routine with a size test, so a negative radius comes back through st as
        // ERR_DATA.
        pair_order(shape1, shape2, MAT_SHAPE_LINE, &a, &b);
        st = mat__int_line2circle(&a->s.line, &b->s.circle, ip, append);
        break;
    case MAT_SHAPE_SQUARE:
        st = mat_int_square2square(&shape1->s.square, &shape2->s.square, ip, append);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_SQUARE:
        pair_order(shape1, shape2, MAT_SHAPE_SEG, &a, &b);
        st = mat__int_seg2square(&a->s.seg, &b->s.square, ip, append);
        break;
    case MAT_SHAPE_CURVE | MAT_SHAPE_SQUARE:
        pair_order(shape1, shape2, MAT_SHAPE_SQUARE, &a, &b);
        st = mat_int_square2curve(&a->s.square, &b->s.curve, ip, append);
        break;
    case MAT_SHAPE_LINE | MAT_SHAPE_SQUARE:
        pair_order(shape1, shape2, MAT_SHAPE_LINE, &a, &b);
        st = mat_int_line2square(&a->s.line, &b->s.square, ip, append);
        break;
    case MAT_SHAPE_CIRCLE | MAT_SHAPE_SQUARE:
        // The square leads over the circle, whereas with a rect further down the circle leads.
        pair_order(shape1, shape2, MAT_SHAPE_SQUARE, &a, &b);
        st = mat__int_square2circle(&a->s.square, &b->s.circle, ip, append);
        break;
    case MAT_SHAPE_RECT:
        st = mat_int_rect2rect(&shape1->s.rect, &shape2->s.rect, ip, append);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_RECT:
        pair_order(shape1, shape2, MAT_SHAPE_SEG, &a, &b);
        st = mat__int_seg2rect(&a->s.seg, &b->s.rect, ip, append);
        break;
    case MAT_SHAPE_CURVE | MAT_SHAPE_RECT:
        pair_order(shape1, shape2, MAT_SHAPE_RECT, &a, &b);
        st = mat__int_rect2curve(&a->s.rect, &b->s.curve, ip, append);
        break;
    case MAT_SHAPE_LINE | MAT_SHAPE_RECT:
        pair_order(shape1, shape2, MAT_SHAPE_LINE, &a, &b);
        st = mat__int_line2rect(&a->s.line, &b->s.rect, ip, append);
        break;
    case MAT_SHAPE_CIRCLE | MAT_SHAPE_RECT:
        pair_order(shape1, shape2, MAT_SHAPE_CIRCLE, &a, &b);
        st = mat_int_circle2rect(&a->s.circle, &b->s.rect, ip, append);
        break;
    case MAT_SHAPE_SQUARE | MAT_SHAPE_RECT:
        pair_order(shape1, shape2, MAT_SHAPE_SQUARE, &a, &b);
        st = mat_int_square2rect(&a->s.square, &b->s.rect, ip, append);
        break;
    case MAT_SHAPE_ARC:
        st = mat_int_arc2arc(&shape1->s.arc, &shape2->s.arc, ip, append);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_ARC:
        pair_order(shape1, shape2, MAT_SHAPE_SEG, &a, &b);
        st = mat__int_seg2arc(&a->s.seg, &b->s.arc, ip, append);
        break;
    case MAT_SHAPE_CURVE | MAT_SHAPE_ARC:
        // The arc is first only with a curve or a contour; with the other kinds it is the second
        // operand.
        pair_order(shape1, shape2, MAT_SHAPE_ARC, &a, &b);
        st = mat__int_arc2curve(&a->s.arc, &b->s.curve, ip, append);
        break;
    case MAT_SHAPE_LINE | MAT_SHAPE_ARC:
        pair_order(shape1, shape2, MAT_SHAPE_LINE, &a, &b);
        st = mat__int_line2arc(&a->s.line, &b->s.arc, ip, append);
        break;
    case MAT_SHAPE_CIRCLE | MAT_SHAPE_ARC:
        pair_order(shape1, shape2, MAT_SHAPE_CIRCLE, &a, &b);
        st = mat__int_circle2arc(&a->s.circle, &b->s.arc, ip, append);
        break;
    case MAT_SHAPE_SQUARE | MAT_SHAPE_ARC:
        pair_order(shape1, shape2, MAT_SHAPE_SQUARE, &a, &b);
        st = mat_int_square2arc(&a->s.square, &b->s.arc, ip, append);
        break;
    case MAT_SHAPE_RECT | MAT_SHAPE_ARC:
        pair_order(shape1, shape2, MAT_SHAPE_RECT, &a, &b);
        st = mat__int_rect2arc(&a->s.rect, &b->s.arc, ip, append);
        break;
    case MAT_SHAPE_CONT:
        // Contours are passed without an address operator because the shape holds a pointer to the
        // contour's records, not the contour itself. The records must therefore stay valid for the
        // whole call.
        st = mat_int_cont2cont(shape1->s.cont, shape2->s.cont, ip, append);
        break;
    case MAT_SHAPE_SEG | MAT_SHAPE_CONT:
        // From here on the wanted kind is the one beside the contour, so b is the contour's shape
        // in each of these cases.
        pair_order(shape1, shape2, MAT_SHAPE_SEG, &a, &b);
        st = mat_int_seg2cont_outline(&a->s.seg, b->s.cont, ip, append);
        break;
    case MAT_SHAPE_CURVE | MAT_SHAPE_CONT:
        pair_order(shape1, shape2, MAT_SHAPE_CURVE, &a, &b);
        st = mat_int_curve2cont(&a->s.curve, b->s.cont, ip, append);
        break;
    case MAT_SHAPE_LINE | MAT_SHAPE_CONT:
        pair_order(shape1, shape2, MAT_SHAPE_LINE, &a, &b);
        st = mat_int_line2cont(&a->s.line, b->s.cont, ip, append);
        break;
    case MAT_SHAPE_CIRCLE | MAT_SHAPE_CONT:
        pair_order(shape1, shape2, MAT_SHAPE_CIRCLE, &a, &b);
        st = mat__int_circle2cont(&a->s.circle, b->s.cont, ip, append);
        break;
    case MAT_SHAPE_SQUARE | MAT_SHAPE_CONT:
        pair_order(shape1, shape2, MAT_SHAPE_SQUARE, &a, &b);
        st = mat_int_square2cont(&a->s.square, b->s.cont, ip, append);
        break;
    case MAT_SHAPE_RECT | MAT_SHAPE_CONT:
        pair_order(shape1, shape2, MAT_SHAPE_RECT, &a, &b);
        st = mat_int_rect2cont(&a->s.rect, b->s.cont, ip, append);
        break;
    case MAT_SHAPE_ARC | MAT_SHAPE_CONT:
        pair_order(shape1, shape2, MAT_SHAPE_ARC, &a, &b);
        st = mat_int_arc2cont(&a->s.arc, b->s.cont, ip, append);
        break;
    default:
        // Reached when the combined types match no case, for instance when one shape has a type
        // bit that none of the labels contains. The failure is logged and reported as ERR_PAIR,
        // without either payload having been read.
        tov__log_assert("0", __FILE__, __LINE__);
        return ERR_PAIR;
    }
    return TOV_TRACED(st);
}
