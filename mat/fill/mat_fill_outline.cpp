/*
 * mat_fill_outline.cpp -- strokes along curves and outlines: an arc
 * covered by one arc stroke or by line strokes on its chords, strokes
 * along every edge of a polygon, and the outline pass, which traces the
 * region's outline shrunk by the smallest usable radius so that the edge
 * of the copper follows the outline exactly.
 */
#include <math.h>

#include "mat/boolean/mat_vec_drive.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

// Every argument check here, and an arc broken into fewer than two points, returns this one code.
#define ERR_ARG MAT_FILL_ERR

static double deg(double rad) { return rad * 180.0 / M_PI; }

// Angles come in degrees. Depending on the current setup, the arc becomes one arc stroke or a run
// of straight strokes of radius r with round caps. A sweep of practically zero adds nothing and
// still succeeds.
int mat_fill_arc_strokes(int xc, int yc, int r, double diameter, double chord_deg, double start_deg,
                         double sweep_deg, int all_chords, fill_lines *fill_lines)
{
    if (fabs(sweep_deg) < 1e-6)
        return 0;
    const fill_setup *setup = mat_fill_st()->cur_setup;
    // Without a setup, or for sweeps of 0.1 degree or less, the arc goes down the chord path even
    // where arcs are enabled.
    if (setup != nullptr && setup->use_arcs && fabs(sweep_deg) > 0.1) {
        mat_arc arc;
        memset(&arc, 0, sizeof arc);
        arc.pc = {xc, yc};
        // The conversion works in radians. Mode 1 fills in the end points and direction flag from
        // centre, diameter, start and sweep; mat_fill_outline_poly uses mode 0 for the reverse.
        double w = diameter, ang = start_deg * M_PI / 180.0, sweep = sweep_deg * M_PI / 180.0;
        TOV_TRY(mat__trans_arc_representation(1, &arc, &w, &ang, &sweep));
        TOV_TRY(mat_fill_add_arc(fill_lines, MAT_CAP_ROUND, &arc.ps, &arc.pc, &arc.pe,
                                 MAT_CURVE_GET_CW(arc.flags), r));
        return 0;
    }
    double *pts = nullptr;
    int n = 0;
    TOV_TRY(mat__trans_break_arc(xc, yc, diameter, diameter, start_deg, sweep_deg, chord_deg, &pts, &n));
    // From here on errors are kept in status instead of returned at once, since pts must be freed
    // first.
    int status = 0;
    // pts holds x,y pairs and n counts the doubles, so 4 values are the two points of a single
    // chord.
    if (n < 4) {
        tov__log_disable_stdout();
        tov__log_assert_quiet("anpoints >= 4", __FILE__, __LINE__);
        tov__log_enable_stdout();
        status = ERR_ARG;
    }
    const int npoints = n / 2;
    // Chord k joins points k and k + 1. Neighbouring chords round the same shared point, so their
    // ends meet exactly.
    auto chord = [&](int k) {
        const point a = {mat_round(pts[2 * k]), mat_round(pts[2 * k + 1])};
        const point b = {mat_round(pts[2 * k + 2]), mat_round(pts[2 * k + 3])};
        return mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &a, &b, r);
    };
    if (status == 0) {
        if (all_chords) {
            for (int k = 0; status == 0 && k + 1 < npoints; k++)
                status = chord(k);
        } else {
            // Only the two end chords are wanted: with 5 points these are chords 0 and 3. With 2
            // points they are the same chord, which the npoints test keeps from being added twice.
            status = chord(0);
            if (status == 0 && npoints > 2)
                status = chord(npoints - 2);
        }
    }
    if (pts != nullptr)
        TOV_FREE(pts);
    if (status != 0)
        status_check(__FILE__, __LINE__);
    return status;
}

int mat__fill_cover_arc(int xc, int yc, int r, double diameter, double chord_deg, double start_deg, double sweep_deg,
                        int all_chords, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(fill_lines), "((unsigned int)(fill_lines) > 1000)", ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    mat_fill_state *st = mat_fill_st();
    // mat_fill_arc_strokes reads cur_setup to choose between arcs and chords, so it must be set
    // before that call. It stays set afterwards.
    st->cur_setup = st->metric ? &mat_fill_metric_setup : &mat_fill_inch_setup;
    return mat_fill_arc_strokes(xc, yc, r, diameter, chord_deg, start_deg, sweep_deg, all_chords, fill_lines);
}

// Needs a checked polygon and a current setup. Edge records start at index 2 of the polygon array,
// and records that are neither segment nor curve are skipped.
int mat_fill_outline_poly(const mat_cont_struc *poly, int r, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(poly) && mat_cont_is_poly(poly) && MAT_POLY_GET_CHECKED(poly),
              "((unsigned int)(poly) > 1000) && (((mat_cont_struc *) (poly))->flags & 0xF) == 1 && "
              "(((mat_cont_struc *) (poly))->e.poly.flags.is_checked)",
              ERR_ARG);
    const fill_setup *setup = mat_fill_st()->cur_setup;
    TOV_CHECK_PTR(setup, ERR_ARG);
    const double accuracy = setup->accuracy;
    for (int k = 0; k < poly[0].e.poly.nedge; k++) {
        const mat_cont_struc *e = &poly[2 + k];
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
            TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &e->e.seg.ps, &e->e.seg.pe, r));
            continue;
        }
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        // The conversion takes a writable pointer, so it is given a copy and the const polygon
        // stays untouched.
        mat_curve c = e->e.curve;
        double w = 0, ang = 0, sweep = 0;
        TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
        const double R = w / 2;
        // (1 - cos(sweep / 2)) * R is the arc's height above its chord. With R = 100 and accuracy
        // 1, a 30 degree arc rises about 3.4 and is split, while a 10 degree arc rises about 0.4
        // and becomes one line. Arcs over 45 degrees are split whenever accuracy is below R.
        const bool chords = (fabs(sweep) > M_PI / 4 && accuracy < R) || accuracy < (1 - cos(fabs(sweep) / 2)) * R;
        if (chords) {
            // Half the angle of a chord whose height equals accuracy: about 8.1 degrees for R =
            // 100 and accuracy 1. Either test above keeps accuracy below 2R, so the acos argument
            // stays above -1.
            const double chord = deg(acos((R - accuracy) / R));
            TOV_TRY(mat_fill_arc_strokes(c.pc.x, c.pc.y, r, w, chord, deg(ang), deg(sweep), 1, fill_lines));
        } else {
            TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &c.ps, &c.pe, r));
        }
    }
    return 0;
}

/* Outline strokes for every polygon of a contour or for a polygon. */
static int outline_all(const mat_cont_struc *cont, int r, fill_lines *fill_lines)
{
    // The iterator keeps its position in index between calls and signals the end with a null
    // polygon.
    int index = 0;
    for (;;) {
        mat_cont_struc *poly = nullptr;
        TOV_TRY(mat__cont_get_next_poly(cont, &index, &poly));
        if (poly == nullptr)
            return 0;
        TOV_TRY(mat_fill_outline_poly(poly, r, fill_lines));
    }
}

// The current setup must already be chosen, because mat_fill_outline_poly fails without one. A
// single polygon is classified and offset as an island; any other contour is shrunk as a whole on
// a copy.
int mat_fill_outline_pass(const mat_cont_struc *in_cont, fill_lines *fill_lines)
{
    TOV_CHECK(TOV_PTR_OK(in_cont) && TOV_PTR_OK(fill_lines),
              "((unsigned int)(in_cont) > 1000) && ((unsigned int)(fill_lines) > 1000)", ERR_ARG);
    int r = 0;
    TOV_TRY(mat_fill_usable_radius(&r, MAT_CAP_ROUND));
    int kind = 0;
    TOV_TRY(mat__cont_get_type(in_cont, &kind));
    const mat_cont_struc *poly = nullptr;
    if (kind == MAT_CONT_KIND_POLY) {
        poly = in_cont;
    } else if (kind == MAT_CONT_KIND_ONE_POLY) {
        mat_cont_struc *first = nullptr;
        TOV_TRY(mat__cont_get_first_poly(in_cont, &first));
        poly = first;
    }
    if (poly != nullptr) {
        int poly_class = 20;
        /* The classification writes the arcs' convexity bits only. */
        TOV_TRY(mat_fill_classify_piece((mat_cont_struc *)poly, &poly_class));
        // Any other class ends the pass successfully with no strokes added.
        if (poly_class != 20)
            return 0;
        mat_cont_struc *out = nullptr;
        // The negative distance shrinks the polygon. A null result means there is nothing to
        // trace, which is not an error.
        TOV_TRY(mat__vec_offset_island_2(poly, -r, 1.0, &out));
        if (out == nullptr)
            return 0;
        /* An island that the offset splits comes back as a contour. */
        const int status = outline_all(out, r, fill_lines);
        // The offset result is owned here, so it is freed before a failed status is returned.
        mat__cont_free(out);
        if (status != 0)
            status_check(__FILE__, __LINE__);
        return status;
    }
    mat_cont_struc *copy = nullptr;
    // The shrink below works in place through the pointer, so it gets a duplicate and in_cont
    // keeps its shape.
    TOV_TRY(mat__cont_dup(in_cont, &copy));
    char ok = 0;
    int status = mat__cont_enlarge_2(&copy, -r, -r, nullptr, 0, &ok);
    /* Every island vanished: the copy is left as it was, and strokes along
     * it would run r beyond the outline. */
    if (status == 0 && ok)
        status = outline_all(copy, r, fill_lines);
    // Reached whether the shrink or the strokes failed or not, so the copy is released on each of
    // these paths.
    mat__cont_free(copy);
    if (status != 0)
        status_check(__FILE__, __LINE__);
    return status;
}
