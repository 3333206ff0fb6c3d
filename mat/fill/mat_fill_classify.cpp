/*
 * mat_fill_classify.cpp -- the pieces of a partition on their way to the
 * fillers: each is traced, dropped when it needs no strokes, classified by
 * its edge count and edge kinds into one of 21 classes and handed to the
 * filler of its class.
 */
#include <math.h>
#include <stdio.h>

#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_log.h"

// Walks the critical points of a partitioned contour and turns the pieces traced from them into
// strokes appended to the caller's fill_lines. mat_fill_create_lines picks the start points,
// fill_one traces a piece and discards degenerate ones, and mat_fill_fill_poly classifies the rest
// and passes them to mat_fill_piece, which looks the filler up by class number. The shared state
// from mat_fill_st() supplies the point array, the current setup and the verbose switch, so the
// points have to be in place and cur_setup set before pieces are filled. The functions at the end
// check stored arc centres and find where a run of squares along a convex arc starts.
#define ERR_ARG MAT_FILL_ERR
#define ERR_PIECE MAT_FILL_ERR_PIECE
#define ERR_STOP MAT_FILL_ERR_STOP

/* The class fillers and the generic filler register here; a class whose
 * filler is absent cannot be filled (22003). */
mat_fill_filler mat_fill_class_fillers[MAT_FILL_NUM_CLASSES - 1] = {
    mat_fill_circle,          mat_fill_chord_arc,       mat_fill_lens,           mat_fill_triangle,
    mat_fill_rect,            mat_fill_tri_convex,      mat_fill_tri_two_convex, mat_fill_tri_concave,
    mat_fill_tri_two_concave, mat_fill_tri_mixed,       mat_fill_trap_right,     mat_fill_trap,
    mat_fill_trap_v_convex,   mat_fill_trap_d_convex,   mat_fill_trap_two_convex, mat_fill_trap_v_concave,
    mat_fill_trap_d_concave,  mat_fill_trap_two_concave, mat_fill_trap_mixed,    nullptr,
};
// Kept apart from the table because class 20 lies past the table's last index, 19. A null value
// here makes run_filler fail just as a null table entry does.
mat_fill_filler mat_fill_generic_filler = mat_fill_generic;

// The pointer test comes first because the two tests after it read the record.
static int checked_poly(const mat_cont_struc *poly)
{
    return TOV_PTR_OK(poly) && mat_cont_is_poly(poly) && MAT_POLY_GET_CHECKED(poly);
}
// Spells out the condition of checked_poly for the assertion log, so the two have to change
// together.
#define CHECKED_POLY_TEXT                                                                                        \
    "((unsigned int)(poly) > 1000) && (((mat_cont_struc *) (poly))->flags & 0xF) == 1 && "                       \
    "(((mat_cont_struc *) (poly))->e.poly.flags.is_checked)"

// Records a failed check with console output switched off for the moment. It does not end the
// caller, which still has to return its own error code.
static void quiet_record(const char *text, const char *file, int line)
{
    tov__log_disable_stdout();
    tov__log_assert_quiet(text, file, line);
    tov__log_enable_stdout();
}

/* ------------------------------------------------------------------ */
/* classification                                                       */
/* ------------------------------------------------------------------ */

/* The class of a 3-edge piece by its arcs. */
static int class_of_three(int num_c, int num_v)
{
    // num_c counts convex arcs and num_v concave ones. The number returned is an index into
    // mat_fill_class_fillers, so reordering that table means changing the numbers here too.
    if (num_c + num_v == 0)
        return 3;
    if (num_c == 1 && num_v == 0)
        return 5;
    if (num_c == 2 && num_v == 0)
        return 6;
    if (num_c == 0 && num_v == 1)
        return 7;
    if (num_c == 0 && num_v == 2)
        return 8;
    if (num_c == 1 && num_v == 1)
        return 9;
    // A fallback: the caller lets a three-edge piece through only with a horizontal edge, which
    // leaves room for two arcs at most, and those mixes are handled above.
    return 20;
}

/* The class of a 4-edge piece by its diagonals and arcs. */
static int class_of_four(int num_d, int num_c, int num_v)
{
    // The caller guarantees at least two horizontal edges, so at most two edges are left to tell
    // the classes apart. Two horizontals, a vertical and one convex arc, for example, give class
    // 12.
    if (num_d == 0) {
        if (num_c + num_v == 0)
            return 4;
        if (num_c == 1 && num_v == 0)
            return 12;
        if (num_c == 2 && num_v == 0)
            return 14;
        if (num_c == 0 && num_v == 1)
            return 15;
        if (num_c == 0 && num_v == 2)
            return 17;
        if (num_c == 1 && num_v == 1)
            return 18;
        return 20;
    }
    // With one diagonal and two horizontals a single edge is left: a straight one gives 10, a
    // convex arc 13 and a concave arc 16.
    if (num_d == 1) {
        if (num_c + num_v == 0)
            return 10;
        if (num_c == 1 && num_v == 0)
            return 13;
        if (num_c == 0 && num_v == 1)
            return 16;
        return 20;
    }
    if (num_d == 2 && num_c + num_v == 0)
        return 11;
    return 20;
}

// Sets the class to 20, the generic one, before anything else, so the early returns with status 0
// mean "no special class" and not failure. As a side effect it stores the convexity it finds in
// the curve records of the piece, which mat_fill_arc_square_start later requires.
int mat_fill_classify_piece(mat_cont_struc *poly, int *poly_class)
{
    TOV_CHECK_PTR(poly_class, ERR_ARG);
    *poly_class = 20;
    TOV_CHECK(checked_poly(poly), CHECKED_POLY_TEXT, ERR_ARG);
    int nedges = 0;
    TOV_TRY(mat__poly_get_nedges(poly, &nedges));
    // Special classes exist for one to four edges; anything else stays at 20 and its curves get no
    // convexity mark here.
    if (nedges > 4 || nedges <= 0)
        return 0;
    int num_h = 0, num_d = 0, num_c = 0, num_v = 0;
    // The h range covers horizontal edges and the v range the end points of segments and curves.
    // Both start inverted so that the first edge sets them.
    int h_ymin = INT_MAX, h_ymax = -INT_MAX, v_ymin = INT_MAX, v_ymax = -INT_MAX;
    for (int k = 0; k < nedges; k++) {
        mat_cont_struc *e = nullptr;
        TOV_TRY(mat__poly_get_edge(poly, k, &e));
        const int type = MAT_REC_TYPE(e);
        if (type != MAT_CONT_TYPE_SEG && type != MAT_CONT_TYPE_CURVE)
            continue;
        // Curves are read through e.seg as well, which relies on both record kinds keeping ps and
        // pe in the same place.
        v_ymin = std::min(v_ymin, std::min(e->e.seg.ps.y, e->e.seg.pe.y));
        v_ymax = std::max(v_ymax, std::max(e->e.seg.ps.y, e->e.seg.pe.y));
        if (type == MAT_CONT_TYPE_SEG) {
            int st = 0;
            TOV_TRY(mat__query_seg_type(&e->e.seg, &st));
            // Type 2 is a horizontal segment, so the y of one end stands for both. Type 3 counts
            // as a diagonal, and other segment types are left uncounted.
            if (st == 2) {
                num_h++;
                h_ymin = std::min(h_ymin, e->e.seg.ps.y);
                h_ymax = std::max(h_ymax, e->e.seg.ps.y);
            } else if (st == 3) {
                num_d++;
            }
        } else {
            int convex = 0;
            TOV_TRY(mat__query_curve_type(&e->e.curve, poly, &convex));
            MAT_CURVE_SET_CONVEXITY(e->e.curve.flags, convex);
            if (convex)
                num_c++;
            else
                num_v++;
        }
    }
    // Record 0 of a polygon is its header, record 1 its limits, and the edges follow from record
    // 2.
    const limits box = poly[1].e.lim.limits;
    if (nedges == 1) {
        *poly_class = 0;
        return 0;
    }
    // Two arcs make class 2 and an arc with a chord class 1. A single convex arc whose chord is
    // not horizontal stays generic.
    if (nedges == 2) {
        if (num_c == 1 && num_v == 0 && num_h == 0)
            return 0;
        *poly_class = num_c + num_v == 2 ? 2 : 1;
        return 0;
    }
    // A three-edge piece needs a horizontal edge and a box no taller than its corners. With
    // corners from y 0 to 100 and an arc bulging up to 120, y_max exceeds v_ymax and the piece
    // stays in class 20.
    if (nedges == 3 && !(box.y_min >= v_ymin && box.y_max <= v_ymax && num_h >= 1))
        return 0;
    if (nedges == 4) {
        if (num_h < 2)
            return 0;
        // Four horizontal edges enclose no area; mat_fill_piece produces no strokes for class 19.
        if (num_h == 4) {
            *poly_class = 19;
            return 0;
        }
        // The horizontal edges must form the top and the bottom of the box. If they lie at y 0 and
        // 100 but an arc reaches 110, the piece is left to the generic filler.
        if (h_ymin != box.y_min || h_ymax != box.y_max)
            return 0;
    }
    // The class tables assume an edge that is neither arc nor diagonal. The horizontal-edge tests
    // above already ensure this, so the check guards against later changes to them.
    if (!(num_v + num_c + num_d < nedges || nedges <= 2)) {
        quiet_record("num_v + num_c + num_d < nedges || nedges <= 2", __FILE__, __LINE__);
        return ERR_ARG;
    }
    *poly_class = nedges == 3 ? class_of_three(num_c, num_v) : class_of_four(num_d, num_c, num_v);
    return 0;
}

/* ------------------------------------------------------------------ */
/* dispatch                                                             */
/* ------------------------------------------------------------------ */

static int run_filler(mat_fill_filler filler, mat_cont_struc *poly, fill_lines *fill_lines)
{
    // Slot 19 of the table is null, and an empty slot is reported as a piece that cannot be
    // filled.
    if (filler == nullptr) {
        quiet_record("filler != ((void *)0)", __FILE__, __LINE__);
        return ERR_PIECE;
    }
    return filler(poly, fill_lines);
}

// Classes 0 to 18 go straight to their filler, 19 gets nothing, and any other number takes the
// generic route, where size decides between skipping, splitting into bands and the generic filler.
int mat_fill_piece(mat_cont_struc *poly, int poly_class, fill_lines *fill_lines)
{
    TOV_CHECK(checked_poly(poly), CHECKED_POLY_TEXT, ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    mat_fill_state *st = mat_fill_st();
    const int lines_before = fill_lines->num, arcs_before = fill_lines->num_arcs;
    if (poly_class >= 0 && poly_class <= 18) {
        TOV_TRY(run_filler(mat_fill_class_fillers[poly_class], poly, fill_lines));
    } else if (poly_class != 19) {
        // The generic route needs cur_setup, which mat_fill_inh sets before a fill; the table
        // route does not read it here.
        const fill_setup *setup = st->cur_setup;
        TOV_CHECK_PTR(setup, ERR_ARG);
        const limits box = poly[1].e.lim.limits;
        // Widened before subtracting, since the difference of two ints may not fit an int.
        const long long w = (long long)box.x_max - box.x_min, h = (long long)box.y_max - box.y_min;
        // Pieces no larger than a fifth of the accuracy in either direction are skipped without an
        // error. With an accuracy of 1000, a piece 200 wide gets no strokes whatever its height.
        const int small = setup->accuracy / 5;
        if (w > small && h > small && w != 0 && h != 0) {
            int r = 0;
            TOV_TRY(mat_fill_min_aperture(&r, 0));
            int split = 0;
            // The generic filler is used only up to a height of 2 * r. With r = 500 a piece 1000
            // high goes straight to it, while one 1001 high must be split by mat_fill_band_split;
            // if that reports no split, the piece is logged as a problem area and the call fails.
            if (h > 2LL * r)
                TOV_TRY(mat_fill_band_split(poly, fill_lines, &split));
            if (!split && h > 2LL * r) {
                quiet_record("class != class", __FILE__, __LINE__);
                char text[200];
                // Dividing by 10160000 turns coordinates into inches for the message, so 5080000
                // is shown as 0.500000.
                mat_fill_c_format(text, sizeof text, "problem area: xmin=%f, xmax=%f, ymin=%f, ymax=%f (inch)",
                                  box.x_min / 10160000.0, box.x_max / 10160000.0, box.y_min / 10160000.0,
                                  box.y_max / 10160000.0);
                tov__log_write("INTERNAL", "%s", text);
                return ERR_ARG;
            }
            if (!split)
                TOV_TRY(run_filler(mat_fill_generic_filler, poly, fill_lines));
        }
    }
    if (st->verbose)
        tov__log_write_severity(0, " polygon %d filled by %d lines && %d arcs\n", poly_class,
                                fill_lines->num - lines_before, fill_lines->num_arcs - arcs_before);
    return 0;
}

int mat_fill_fill_poly(mat_cont_struc *poly, fill_lines *fill_lines)
{
    int poly_class = 20;
    TOV_TRY(mat_fill_classify_piece(poly, &poly_class));
    return mat_fill_piece(poly, poly_class, fill_lines);
}

/* ------------------------------------------------------------------ */
/* creation of fill lines                                               */
/* ------------------------------------------------------------------ */

void mat_fill_poly_extents(const mat_cont_struc *poly, long long *w_p, long long *h_p)
{
    // The range starts inverted, so a polygon without a usable edge ends with x1 below x0 and gets
    // size 0, which fill_one treats as nothing to fill.
    long long x0 = INT_MAX, y0 = INT_MAX, x1 = -(long long)INT_MAX, y1 = -(long long)INT_MAX;
    for (int k = 0; k < poly[0].e.poly.nedge; k++) {
        limits lim;
        // An edge whose limits cannot be computed is left out of the extents and does not fail the
        // call.
        if (mat__trans_edge_limits(&poly[2 + k], &lim) != 0)
            continue;
        x0 = std::min<long long>(x0, lim.x_min);
        y0 = std::min<long long>(y0, lim.y_min);
        x1 = std::max<long long>(x1, lim.x_max);
        y1 = std::max<long long>(y1, lim.y_max);
    }
    *w_p = x1 < x0 ? 0 : x1 - x0;
    *h_p = y1 < y0 ? 0 : y1 - y0;
}

// Two straight edges between the same two corners enclose no area.
static bool two_segments(const mat_cont_struc *poly)
{
    return poly[0].e.poly.nedge == 2 && MAT_REC_TYPE(&poly[2]) == MAT_CONT_TYPE_SEG &&
           MAT_REC_TYPE(&poly[3]) == MAT_CONT_TYPE_SEG;
}

// Looks for a straight edge whose ends coincide exactly; a curve with equal ends is not counted,
// since it can be a full circle.
static bool three_with_null_segment(const mat_cont_struc *poly)
{
    if (poly[0].e.poly.nedge != 3)
        return false;
    for (int k = 0; k < 3; k++) {
        const mat_cont_struc *e = &poly[2 + k];
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && e->e.seg.ps.x == e->e.seg.pe.x && e->e.seg.ps.y == e->e.seg.pe.y)
            return true;
    }
    return false;
}

#define TOUCH_EDGE MAT_FILL_TOUCH_EDGE

// The squared distance between the ends of an edge, which spares callers a square root. For a
// curve it measures the chord and not the arc, so a closed circle gives 0.
static long long chord2(const mat_cont_struc *e)
{
    const long long dx = (long long)e->e.seg.pe.x - e->e.seg.ps.x, dy = (long long)e->e.seg.pe.y - e->e.seg.ps.y;
    return dx * dx + dy * dy;
}

// Removes edges no longer than TOUCH_EDGE from pieces of more than four edges and closes the gaps
// by moving neighbouring ends. The result is built as a new polygon, and *poly_p is replaced only
// when the rebuild succeeds, so callers must go on with *poly_p and not with an older pointer.
int mat_fill_drop_touch_edges(mat_cont_struc **poly_p)
{
    const mat_cont_struc *poly = *poly_p;
    const int n = poly[0].e.poly.nedge;
    if (n <= 4)
        return 0;
    std::vector<mat_cont_struc> e(poly + 2, poly + 2 + n);
    bool dropped = false;
    // After a removal k stays where it is, because the following edge has moved into its place.
    // The loop stops at three edges.
    for (size_t k = 0; k < e.size() && e.size() > 3;) {
        // A curve with a zero chord is kept: it is a closed circle, whose chord says nothing about
        // its size.
        if (chord2(&e[k]) > (long long)TOUCH_EDGE * TOUCH_EDGE ||
            (MAT_REC_TYPE(&e[k]) == MAT_CONT_TYPE_CURVE && chord2(&e[k]) == 0)) {
            k++;
            continue;
        }
        const size_t m = e.size();
        mat_cont_struc &prev = e[(k + m - 1) % m], &next = e[(k + 1) % m];
        const point ps = e[k].e.seg.ps, pe = e[k].e.seg.pe;
        // A straight neighbour is moved by preference, which leaves the ends of curves alone.
        // Between two curves both ends meet halfway: an edge from (0,0) to (4,2) is replaced by
        // the point (2,1).
        if (MAT_REC_TYPE(&prev) == MAT_CONT_TYPE_SEG) {
            prev.e.seg.pe = pe;
        } else if (MAT_REC_TYPE(&next) == MAT_CONT_TYPE_SEG) {
            next.e.seg.ps = ps;
        } else {
            const point mid = {(int)(((long long)ps.x + pe.x) / 2), (int)(((long long)ps.y + pe.y) / 2)};
            prev.e.seg.pe = mid;
            next.e.seg.ps = mid;
        }
        // prev and next refer into the vector and must not be used after this call.
        e.erase(e.begin() + (long)k);
        dropped = true;
    }
    if (!dropped)
        return 0;
    /* edges that the move emptied go as well */
    std::vector<mat_cont_struc> kept;
    for (const mat_cont_struc &r : e)
        if (chord2(&r) > 0 || MAT_REC_TYPE(&r) == MAT_CONT_TYPE_CURVE)
            kept.push_back(r);
    // Fewer than two edges make no polygon here, so the original piece is kept.
    if (kept.size() < 2)
        return 0;
    mat_cont_struc *out = nullptr;
    TOV_TRY(mat__poly_create((int)kept.size() + 4, &out));
    int status = mat__poly_add_edges(&out, kept.data(), (int)kept.size());
    if (status == 0)
        status = mat__poly_close(out);
    if (status == 0)
        status = mat__poly_recalc_limits(out);
    if (status == 0)
        status = mat__poly_simplify(&out);
    if (status != 0 || !checked_poly(out)) {
        /* the piece stays as it was */
        mat__poly_free(out);
        // Only a lack of memory is passed on; after any other failure the original piece is still
        // there to be filled.
        return status == MAT_POLY_ERR_MEM ? TOV_TRACED(status) : 0;
    }
    mat__poly_free(*poly_p);
    *poly_p = out;
    return 0;
}

/* Traces, filters, classifies and fills the piece that starts at point k;
 * *built_p 1 when the tracing gave a piece. */
static int fill_one(int k, const fill_setup *fill_setup, fill_lines *fill_lines, int *built_p)
{
    mat_cont_struc *poly = nullptr;
    int num_edges = 0;
    *built_p = 0;
    // Tracing errors end the run, and *built_p stays 0 so that the caller does not count the
    // piece.
    const int status = mat_fill_build_piece(k, &poly, &num_edges);
    if (status != 0) {
        if (fill_setup->print)
            mat_fill_print_points();
        return status;
    }
    *built_p = 1;
    long long w = 0, h = 0;
    mat_fill_poly_extents(poly, &w, &h);
    // A piece is dropped when both sides are at most a sixteenth of the aperture step, or when one
    // side is zero. With a step of 160 the limit is 10: a piece of 10 by 8 goes, one of 10 by 11
    // stays.
    const long long small = fill_setup->aperture_step / 16;
    if ((w <= small && h <= small) || w == 0 || h == 0 || two_segments(poly)) {
        mat__poly_free(poly);
        return 0;
    }
    if (!checked_poly(poly)) {
        tov__log_assert(CHECKED_POLY_TEXT, __FILE__, __LINE__);
        mat__poly_free(poly);
        return ERR_ARG;
    }
    // Simplifying gets the address of the pointer, so what is used and freed from here on is
    // whatever poly holds afterwards.
    int s = mat__poly_simplify(&poly);
    if (s != 0) {
        status_check(__FILE__, __LINE__);
        mat__poly_free(poly);
        return s;
    }
    s = mat_fill_drop_touch_edges(&poly);
    if (s != 0) {
        mat__poly_free(poly);
        return s;
    }
    // Tested again because simplifying and dropping short edges can reduce a piece to a degenerate
    // one.
    if (two_segments(poly) || three_with_null_segment(poly)) {
        mat__poly_free(poly);
        return 0;
    }
    s = mat_fill_fill_poly(poly, fill_lines);
    mat__poly_free(poly);
    return s;
}

int mat_fill_create_lines(fill_lines *fill_lines, const fill_setup *fill_setup)
{
    static const char frame[] = "Creation of fill lines...";
    mat_fill_state *st = mat_fill_st();
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(frame, st->cp_array_num / 8, __FILE__, __LINE__, &stop));
    int status = 0;
    // Arguments are checked after the frame has been opened, so that a bad one leaves through the
    // same path that closes the frame.
    if (!TOV_PTR_OK(fill_setup)) {
        tov__log_assert("((unsigned int)(fill_setup) > 1000)", __FILE__, __LINE__);
        status = ERR_ARG;
    }
    if (status == 0)
        status = mat_fill_lines_ok(fill_lines);
    int built = 0;
    for (int k = 0; status == 0 && k < st->cp_array_num; k++) {
        const crit_point *p = &st->cp_array[k];
        // Points not marked as a start, or with a use below 2, begin no piece.
        if (!mat_cop_cp_start(p) || mat_cop_cp_use(p) < 2)
            continue;
        int one = 0;
        status = fill_one(k, fill_setup, fill_lines, &one);
        // built is increased only for pieces that were really traced, and progress is reported at
        // every hundredth of them.
        if (status == 0 && one && ++built % 100 == 0) {
            status = tov__com_progress_step_open(frame, 100, 1, __FILE__, __LINE__, &stop);
            if (status == 0 && stop)
                status = ERR_STOP;
        }
    }
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        unsigned char ignored = 0;
        tov__com_progress_frame_close(frame, __FILE__, __LINE__, &ignored);
        return status;
    }
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return 0;
}

/* ------------------------------------------------------------------ */
/* arc check and square runs on convex arcs                             */
/* ------------------------------------------------------------------ */

int mat_fill_check_arcs(const mat_cont_struc *poly)
{
    // Recomputes the centre of each arc on a floating-point copy and compares it with the stored
    // one; the polygon itself is not changed.
    TOV_CHECK(checked_poly(poly), CHECKED_POLY_TEXT, ERR_ARG);
    for (int k = 0; k < poly[0].e.poly.nedge; k++) {
        const mat_cont_struc *e = &poly[2 + k];
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        dcurve d;
        d.ps = {(double)e->e.curve.ps.x, (double)e->e.curve.ps.y};
        d.pe = {(double)e->e.curve.pe.x, (double)e->e.curve.pe.y};
        d.pc = {(double)e->e.curve.pc.x, (double)e->e.curve.pc.y};
        d.flags = e->e.curve.flags;
        double r = 0;
        TOV_TRY(mat__trans_dcurve_round(&d, &r));
        // The limit applies to the sum of both offsets: 1.5 in x and 1.4 in y pass with 2.9, while
        // 2 and 1 reach 3 and fail.
        if (fabs(d.pc.x - e->e.curve.pc.x) + fabs(d.pc.y - e->e.curve.pc.y) >= 3.0) {
            quiet_record("fabs(dx) + fabs(dy) < 3", __FILE__, __LINE__);
            return ERR_ARG;
        }
    }
    return 0;
}

// Gives the first point of a run of squares along a convex arc, with *left_p telling the side of
// the box the arc touches and *dir_p 1 when the run heads towards lower y. The arc must already
// carry the convexity mark set by mat_fill_classify_piece.
int mat_fill_arc_square_start(point *start_sqr_vec, const mat_cont_struc **edge, int curve_ind,
                              const mat_cont_struc *poly, int r, int *left_p, int *dir_p)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(edge) && TOV_PTR_OK(start_sqr_vec) && TOV_PTR_OK(left_p) &&
                  TOV_PTR_OK(dir_p),
              "((unsigned int)(poly) > 1000) && ((unsigned int)(edge) > 1000) && "
              "((unsigned int)(start_sqr_vec) > 1000)",
              ERR_ARG);
    const mat_cont_struc *arc = edge[curve_ind];
    TOV_CHECK(TOV_PTR_OK(arc) && MAT_REC_TYPE(arc) == MAT_CONT_TYPE_CURVE &&
                  MAT_CURVE_GET_CONVEXITY(arc->e.curve.flags) == 1,
              "edge[curve_ind]->e.curve.flags.convexity == 1", ERR_ARG);
    limits lim;
    TOV_TRY(mat__trans_curve_limits(&arc->e.curve, &lim));
    const point ps = arc->e.curve.ps, pe = arc->e.curve.pe;
    // An arc that reaches the left side of the box starts from its right end, moved by r to the
    // right and by r in y towards the other end. For ps (100,0), pe (40,80) and r 10 this gives
    // (110,10) and direction 0.
    if (poly[1].e.lim.limits.x_min == lim.x_min) {
        *left_p = 1;
        const int x = std::max(ps.x, pe.x);
        const int s = ps.y < pe.y ? 1 : -1;
        if (x == ps.x) {
            *dir_p = s == -1;
            *start_sqr_vec = {mat_clamp((long long)x + r), mat_clamp((long long)ps.y + (long long)s * r)};
        } else {
            *dir_p = s == 1;
            *start_sqr_vec = {mat_clamp((long long)x + r), mat_clamp((long long)pe.y - (long long)s * r)};
        }
    } else {
        *left_p = 0;
        // The mirrored case starts from the left end and moves r to the left. For ps (0,80), pe
        // (60,0) and r 10 it gives (-10,70) and direction 1.
        const int x = std::min(ps.x, pe.x);
        const int s = ps.y > pe.y ? 1 : -1;
        if (x == ps.x) {
            *dir_p = s == 1;
            *start_sqr_vec = {mat_clamp((long long)x - r), mat_clamp((long long)ps.y - (long long)s * r)};
        } else {
            *dir_p = s == -1;
            *start_sqr_vec = {mat_clamp((long long)x - r), mat_clamp((long long)pe.y + (long long)s * r)};
        }
    }
    return 0;
}
