/*
 * mat_cont_trans.cpp -- placement transforms, scaling and rotation of
 * whole contours.
 *
 * The per-polygon work (point mapping, polygon rotation and scale,
 * reversal) belongs to the polygon and transform modules; this module
 * walks the records, keeps islands clockwise under a mirror, rebuilds the
 * boxes and keeps a hole index in step with the moved holes.
 */
#include "mat/contour/mat_cont_trans.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_CONT_ERR_ARG

/* Half a mil: a scale that changes the size by less only moves. */
static const double k_small_change = 5080.0;

// The union works only if dst starts as the empty box or an earlier union; a dst left at zero
// would pull the origin into the result.
static void grow_box(limits *dst, const limits *box)
{
    if (box->x_min < dst->x_min)
        dst->x_min = box->x_min;
    if (box->y_min < dst->y_min)
        dst->y_min = box->y_min;
    if (box->x_max > dst->x_max)
        dst->x_max = box->x_max;
    if (box->y_max > dst->y_max)
        dst->y_max = box->y_max;
}

/* Calls fn on every polygon of a contour (or on the polygon itself) in
 * record order, passing over DEL records one by one. */
template <typename Fn> static int each_poly(mat_cont_struc *cont, int nrec, Fn fn)
{
    // A free-standing polygon is handed to fn directly and nrec is not looked at.
    if (MAT_REC_TYPE(cont) == MAT_CONT_TYPE_POLY) {
        TOV_TRY(fn(cont));
        return 0;
    }
    // Records 0 and 1 are the contour's header and box, so polygons start at 2. Each takes nedge +
    // 2 records, its own record, its box and its edges: one with 4 edges at record 2 fills 2 to 7
    // and the walk goes on at 8.
    for (int i = 2; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        // Checked before fn sees the polygon, so a damaged edge count cannot lead past the
        // contour's records. The sum is taken in 64 bits, since a huge nedge would overflow an
        // int.
        TOV_CHECK(i + 1 < nrec && cont[i].e.poly.nedge >= 0 && (long long)i + cont[i].e.poly.nedge + 2 <= nrec,
                  "i + nedge + 2 <= nrec", ERR_ARG);
        TOV_TRY(fn(&cont[i]));
        // The edge count is read again after the call, so fn must leave it as it was or the walk
        // lands in the middle of a polygon.
        i += cont[i].e.poly.nedge + 2;
    }
    return 0;
}

/* Every polygon's box and top from its edges; the contour's box their
 * union (from the empty box). */
static int recompute_boxes(mat_cont_struc *cont, int nrec)
{
    limits all = MAT_LIMITS_EMPTY_INIT;
    // The polygon's box has to be recomputed before it enters the union; poly[1] still holds the
    // box from before the move until then.
    TOV_TRY(each_poly(cont, nrec, [&all](mat_cont_struc *poly) {
        TOV_TRY(mat__poly_recalc_limits(poly));
        grow_box(&all, &poly[1].e.lim.limits);
        return 0;
    }));
    // For a free-standing polygon cont[1] is its own box, which the walk has just recomputed, so
    // only a contour gets the union.
    if (MAT_REC_TYPE(cont) == MAT_CONT_TYPE_HDR)
        cont[1].e.lim.limits = all;
    return 0;
}

/* ------------------------------------------------------------------ */
/* placement transforms                                                 */
/* ------------------------------------------------------------------ */

int mat__cont_trans2(mat_cont_struc *cont, const trans *tr, char alt_convention)
{
    // Tested before cont is looked at, so a null transform gives 0 whatever the contour.
    if (!TOV_PTR_OK(tr))
        return 0;
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    const int mirror = tr->mirror != 0;
    // A flat walk over the records, not over polygons: points are mapped wherever an edge record
    // stands, and header, box and polygon records fall through both branches. An unknown kind
    // stops the walk with the earlier records already moved.
    for (int i = 0; i < nrec; i++) {
        mat_cont_struc *rec = &cont[i];
        int type = MAT_REC_TYPE(rec);
        if (type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE) {
            /* SEG and CURVE records open with ps and pe. */
            point *pts[3] = {&rec->e.seg.ps, &rec->e.seg.pe, &rec->e.curve.pc};
            int npts = type == MAT_CONT_TYPE_SEG ? 2 : 3;
            for (int k = 0; k < npts; k++) {
                if (alt_convention)
                    mat__trans_356_local2world_p(pts[k], tr);
                else
                    mat__trans_local2world_p(pts[k], tr);
            }
            // Reflection swaps the sense of turning, so the arc's direction bit must flip with its
            // points or the arc would bulge to the other side of its chord.
            if (type == MAT_CONT_TYPE_CURVE && mirror)
                rec->e.curve.flags ^= MAT_CURVE_CW_BIT;
        } else if (type > MAT_CONT_TYPE_DEL) {
            tov__log_assert("(((mat_cont_struc *) (rec))->flags.type) & 0", __FILE__, __LINE__);
            return ERR_ARG;
        }
    }
    if (mirror) {
        /* A mirror turns clockwise into counter-clockwise: every polygon is
         * reversed back and keeps its kind. */
        TOV_TRY(each_poly(cont, nrec, [](mat_cont_struc *poly) {
            // Changing the direction also changes what the polygon reads as (unite_island uses
            // that to turn holes into islands), so the kind is saved before the reversal and
            // written back after it.
            int island = MAT_POLY_GET_ISLAND(poly) ? 1 : 0;
            TOV_TRY(mat__poly_change_dir(poly));
            MAT_POLY_SET_ISLAND(poly, island);
            return 0;
        }));
    }
    // The boxes come first because the hole index is refilled from the holes' boxes; the other
    // order would index the places the holes have left.
    TOV_TRY(recompute_boxes(cont, nrec));
    TOV_TRY(mat_cont_refresh_hole_index(cont));
    return 0;
}

int mat__cont_trans(mat_cont_struc *cont, const trans *tr)
{
    TOV_TRY(mat__cont_trans2(cont, tr, 0));
    return 0;
}

/* ------------------------------------------------------------------ */
/* rotation                                                             */
/* ------------------------------------------------------------------ */

int mat__cont_rotate(mat_cont_struc *cont, const point *pc, double sin_fi, double cos_fi)
{
    // Tested before anything moves, because a pair off the unit circle would also resize the
    // contour. With sine and cosine both 0.7071 the sum is 0.99998 and is refused; with 0.707107
    // it is 1.0000006 and passes.
    TOV_CHECK(fabs(sin_fi * sin_fi + cos_fi * cos_fi - 1) < 0.000001,
              "abs(sin_fi*sin_fi + cos_fi*cos_fi -1) < 0.000001", ERR_ARG);
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    TOV_CHECK_PTR(pc, ERR_ARG);
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    limits all = MAT_LIMITS_EMPTY_INIT;
    // The union is taken straight from poly[1], so this relies on mat__poly_rotate leaving the
    // polygon's box up to date; recompute_boxes is not run here.
    TOV_TRY(each_poly(cont, nrec, [&](mat_cont_struc *poly) {
        TOV_TRY(mat__poly_rotate(poly, pc, sin_fi, cos_fi));
        grow_box(&all, &poly[1].e.lim.limits);
        return 0;
    }));
    if (mat_cont_is_cont(cont))
        cont[1].e.lim.limits = all;
    TOV_TRY(mat_cont_refresh_hole_index(cont));
    return 0;
}

// An infinite or NaN angle gives NaN for sine and cosine, which fails the unit-circle test, so it
// ends as 19001 with nothing changed.
int mat__cont_rotate_fi(mat_cont_struc *cont, const point *pc, double angle)
{
    TOV_TRY(mat__cont_rotate(cont, pc, sin(angle), cos(angle)));
    return 0;
}

/* ------------------------------------------------------------------ */
/* scale                                                                */
/* ------------------------------------------------------------------ */

/* Re-unites a scaled island copy with its holes (holes reversed so that
 * they read as islands, then subtracted): a distorting scale may have
 * pushed a hole across the island's outline.  The copy is freed and the
 * union put in its place. */
static int unite_island(mat_cont_struc **island_p)
{
    // On failure *island_p still points at the copy, possibly with some holes reversed, and the
    // caller remains the one to free it.
    mat_cont_struc *copy = *island_p;
    mat_cont_poly_entry *list = nullptr;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(copy, &list, &num));
    // An empty list still asks for one entry, so the request is never for zero bytes and a null
    // result can only mean a lack of memory.
    cont_op *ops = (cont_op *)TOV_MALLOC((size_t)(num > 0 ? num : 1) * sizeof(cont_op));
    if (!TOV_PTR_OK(ops)) {
        TOV_FREE(list);
        TOV_CHECK(0, "((unsigned int)(cont_op) > 1000)", MAT_CONT_ERR_MEM);
    }
    memset(ops, 0, (size_t)(num > 0 ? num : 1) * sizeof(cont_op));
    int st = 0;
    for (int i = 0; st == 0 && i < num; i++) {
        mat_cont_struc *poly = &copy[list[i].nr];
        // The kind is read before the reversal, because afterwards a hole would read as an island
        // and be united instead of subtracted.
        int island = MAT_POLY_GET_ISLAND(poly) ? 1 : 0;
        if (!island)
            st = mat__poly_change_dir(poly);
        ops[i].shape.type = MAT_SHAPE_CONT;
        // The operands point into the copy and own nothing, so the copy has to live until
        // mat__cop_do has returned.
        ops[i].shape.s.cont = poly;
        ops[i].op = island ? MAT_COP_OP_UNION : MAT_COP_OP_DIFF;
    }
    mat_cont_struc *res = nullptr;
    if (st == 0)
        st = mat__cop_do(ops, num, &res, nullptr);
    TOV_FREE(ops);
    TOV_FREE(list);
    // append_polys reads the record count from a contour header, which a bare polygon lacks. The
    // wrapper needs 2 records for header and box, 2 for the polygon record and its box, and one
    // for each edge: 4 edges make 8, that is nedge + 4.
    if (st == 0 && mat_cont_is_poly(res)) {
        /* The island's polygons are appended from a contour. */
        mat_cont_struc *wrap = nullptr;
        st = mat__cont_create(res->e.poly.nedge + 4, &wrap);
        if (st == 0)
            st = mat__cont_add_phys_poly(res, &wrap);
        mat__cont_free(res);
        res = wrap;
        if (st != 0)
            mat__cont_free(wrap);
    }
    if (st != 0)
        return TOV_TRACED(st);
    // The old copy goes only once the union is complete, so the failure return above leaves the
    // caller's island whole.
    mat__cont_free(copy);
    *island_p = res;
    return 0;
}

/* Scales the polygons of one island copy (the island, then its holes) in
 * place. */
static int mat_cont_scale_one_island(mat_cont_struc **island_p, double sx, double sy, int xc, int yc)
{
    mat_cont_struc *copy = *island_p;
    mat_cont_poly_entry *list = nullptr;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(copy, &list, &num));
    int st = 0;
    // The order is checked for the whole list before the first polygon is scaled: the island must
    // be entry 0 and the rest holes, since unite_island subtracts the later entries from what came
    // before.
    for (int i = 0; st == 0 && i < num; i++) {
        const mat_cont_struc *poly = &copy[list[i].nr];
        int ok = (i == 0 && MAT_POLY_GET_ISLAND(poly)) || (i > 0 && !MAT_POLY_GET_ISLAND(poly));
        if (!ok) {
            tov__log_assert("i==0 && (((mat_cont_struc *) (poly))->e.poly.flags.is_island) || i > 0 && "
                            "!(((mat_cont_struc *) (poly))->e.poly.flags.is_island)",
                            __FILE__, __LINE__);
            st = ERR_ARG;
        }
    }
    for (int i = 0; st == 0 && i < num; i++)
        st = mat__poly_scale(&copy[list[i].nr], sx, sy, xc, yc);
    if (list)
        TOV_FREE(list);
    if (st != 0)
        return TOV_TRACED(st);
    /* A uniform scale moves no hole across its island's outline. */
    if (num > 1 && fabs(sx - sy) > 0.000001)
        TOV_TRY(unite_island(island_p));
    return 0;
}

/* Appends every polygon of src in record order. */
static int append_polys(mat_cont_struc *src, mat_cont_struc **dst_p)
{
    // src must be a contour, not a bare polygon, because its header supplies the record count.
    int nrec = src->e.hdr.nrec;
    TOV_TRY(each_poly(src, nrec, [dst_p](mat_cont_struc *poly) {
        TOV_TRY(mat__cont_add_phys_poly(poly, dst_p));
        return 0;
    }));
    return 0;
}

static int mat_cont_scale_each_island(mat_cont_struc **cont_p, double sx, double sy, int xc, int yc)
{
    // Islands are fetched by number below, which needs the hierarchy. Building it goes through
    // cont_p and may replace the contour, so cont is read from *cont_p only afterwards.
    if (!MAT_HDR_GET_INH(*cont_p))
        TOV_TRY(mat__cont_make_inh(cont_p));
    mat_cont_struc *cont = *cont_p;
    int nisl = 0;
    TOV_TRY(mat__cont_get_nislands(cont, &nisl));
    mat_cont_struc *res = nullptr;
    // The old record count serves as the starting size.
    TOV_TRY(mat__cont_create(cont->e.hdr.nrec, &res));
    int st = 0;
    for (int n = 0; st == 0 && n < nisl; n++) {
        mat_cont_struc *island = nullptr;
        st = mat__cont_get_island(cont, n, &island);
        if (st == 0)
            st = mat_cont_scale_one_island(&island, sx, sy, xc, yc);
        if (st == 0)
            st = append_polys(island, &res);
        // Released on every pass, after a failure too. unite_island may have exchanged the island,
        // so it is the current pointer that is freed.
        mat__cont_free(island);
    }
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *cont_p = res;
    // The caller's pointer already holds the new contour when the old one is released, so it does
    // not point at freed memory even if the release reports an error.
    TOV_TRY(mat__cont_free(cont));
    return 0;
}

int mat__cont_scale(mat_cont_struc **cont_p, double scale_x, double scale_y, int xc, int yc)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("*cont_p"), ERR_ARG);
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));

    const limits box = cont[1].e.lim.limits;
    // An empty box has its minimum above its maximum; it has no size or centre to work with and
    // goes on to the ordinary scaling.
    if (box.x_min <= box.x_max && box.y_min <= box.y_max) {
        const double w = (double)box.x_max - box.x_min, h = (double)box.y_max - box.y_min;
        // The axis whose size changes by more units decides, not the one with the larger factor.
        // For a box of 1000000 by 100000 with factors 1.004 and 1.02 the changes are 4000 and
        // 2000, so x decides, and 4000 is below 5080: the contour only moves.
        const int by_x = fabs(scale_x - 1) * w > fabs(scale_y - 1) * h;
        const double size = by_x ? w : h, s = by_x ? scale_x : scale_y;
        if (size * fabs(s - 1) < k_small_change) {
            const long long cx = ((long long)box.x_min + box.x_max) / 2, cy = ((long long)box.y_min + box.y_max) / 2;
            // The shift is (cx - xc) * (scale_x - 1), cut towards zero: a centre at 1000000 scaled
            // by 1.001 about 0 moves by 1000.
            const double dx = trunc((double)(cx - xc) * scale_x + xc - (double)cx);
            const double dy = trunc((double)(cy - yc) * scale_y + yc - (double)cy);
            // A small change of size does not mean a small shift: with (xc, yc) far away the box
            // may travel a long way, so its corners are tested before dx and dy are cast to int.
            TOV_CHECK(fabs((double)box.x_min + dx) <= INT_MAX && fabs((double)box.x_max + dx) <= INT_MAX &&
                          fabs((double)box.y_min + dy) <= INT_MAX && fabs((double)box.y_max + dy) <= INT_MAX,
                      "shifted box within the int range", ERR_ARG);
            // With all other fields zero the mapping has no turn and no mirror, so mat__cont_trans
            // adds the offset alone and reverses no polygon.
            trans shift;
            memset(&shift, 0, sizeof shift);
            shift.off_x = (int)dx;
            shift.off_y = (int)dy;
            TOV_TRY(mat__cont_trans(cont, &shift));
            return 0;
        }
    }
    // Polygons leave here, ahead of the limit on distortion, which therefore binds contours only.
    if (mat_cont_is_poly(cont)) {
        TOV_TRY(mat__poly_scale(cont, scale_x, scale_y, xc, yc));
        return 0;
    }
    int kind = 0;
    TOV_TRY(mat__cont_get_type(cont, &kind));
    const double smaller = fabs(scale_x) < fabs(scale_y) ? fabs(scale_x) : fabs(scale_y);
    // Factors 0.93 and 1 are refused (0.93 - 1 is below -0.06), 0.95 and 1 go on, and 0.9 on both
    // axes passes because the scale is uniform.
    TOV_CHECK(!(fabs(scale_x - scale_y) > 0.000001 && smaller - 1 < -0.06), "go_on", ERR_ARG);

    // Without holes nothing can be pushed across an outline, so the polygons are scaled where they
    // stand and neither hierarchy nor union is needed.
    if (kind == MAT_CONT_KIND_ISLANDS) {
        limits all = MAT_LIMITS_EMPTY_INIT;
        TOV_TRY(each_poly(cont, nrec, [&](mat_cont_struc *poly) {
            TOV_TRY(mat__poly_scale(poly, scale_x, scale_y, xc, yc));
            grow_box(&all, &poly[1].e.lim.limits);
            return 0;
        }));
        cont[1].e.lim.limits = all;
        TOV_TRY(mat_cont_refresh_hole_index(cont));
        return 0;
    }
    TOV_TRY(mat_cont_scale_each_island(cont_p, scale_x, scale_y, xc, yc));
    return 0;
}
