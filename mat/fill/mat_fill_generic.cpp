/*
 * mat_fill_generic.cpp -- where the class fillers cannot lay their usual
 * strokes: the generic filler (one stroke across a low piece, or strokes on
 * what the strokes laid so far leave uncovered) and the bottleneck split
 * (the narrow zone of a piece removed, the parts above and below filled
 * through the classification again).
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_FILL_ERR
#define ERR_MEM MAT_FILL_ERR_MEM

#define CHECKED_POLY_TEXT                                                                                        \
    "((unsigned int)(poly) > 1000) && (((mat_cont_struc *) (poly))->flags & 0xF) == 1 && "                       \
    "(((mat_cont_struc *) (poly))->e.poly.flags.is_checked)"

#define GENERIC_OPS_STEP 100

/* The generic filler's operand array, kept across calls on this thread. */
struct generic_ops {
    cont_op *ops;
    int num_alloc;
};
static thread_local generic_ops t_ops = {nullptr, 0};

int mat_fill_generic_capacity(void) { return t_ops.num_alloc; }

/* Room for one more operand behind num. */
static int ops_reserve(int num)
{
    if (num < t_ops.num_alloc)
        return 0;
    const int want = t_ops.num_alloc + GENERIC_OPS_STEP;
    if (t_ops.ops == nullptr) {
        cont_op *fresh = (cont_op *)tov__mem_malloc((int)(want * sizeof(cont_op)), 0, __FILE__, __LINE__);
        TOV_CHECK(TOV_PTR_OK(fresh), "((unsigned int)(cont_op) > 1000)", ERR_MEM);
        t_ops.ops = fresh;
    } else {
        cont_op *_new_buf =
            (cont_op *)tov__mem_realloc(t_ops.ops, (int)(want * sizeof(cont_op)), 0, __FILE__, __LINE__);
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        t_ops.ops = _new_buf;
    }
    t_ops.num_alloc = want;
    return 0;
}

static int checked_poly(const mat_cont_struc *poly)
{
    return TOV_PTR_OK(poly) && mat_cont_is_poly(poly);
}

/* Runs the boolean engine with progress frozen (released whatever the
 * outcome). */
static int cop_frozen(cont_op *ops, int num, mat_cont_struc **res_p)
{
    TOV_TRY(tov__com_progress_freeze(1, __FILE__, __LINE__));
    const int status = mat__cop_do(ops, num, res_p, nullptr);
    tov__com_progress_freeze(0, __FILE__, __LINE__);
    return TOV_TRACED(status);
}

/* Calls fn for every polygon of a contour or for a free-standing polygon. */
template <class Fn> static int each_poly(mat_cont_struc *res, Fn fn)
{
    if (MAT_REC_TYPE(&res[0]) == MAT_CONT_TYPE_POLY)
        return fn(res);
    int index = 0;
    for (;;) {
        mat_cont_struc *p = nullptr;
        TOV_TRY(mat__cont_get_next_poly(res, &index, &p));
        if (p == nullptr || index < 0)
            return 0;
        TOV_TRY(fn(p));
    }
}

/* Step 3 of the generic filler: strokes on what the laid strokes leave
 * uncovered. */
static int generic_remainder(mat_cont_struc *poly, int r, fill_lines *fill_lines)
{
    mat_fill_state *st = mat_fill_st();
    const limits box = poly[1].e.lim.limits;
    int num = 0;
    TOV_TRY(ops_reserve(num));
    memset(&t_ops.ops[num], 0, sizeof(cont_op));
    t_ops.ops[num].shape.type = MAT_SHAPE_CONT;
    t_ops.ops[num].shape.s.cont = poly;
    t_ops.ops[num].op = MAT_COP_OP_UNION;
    num++;
    const int x0 = (box.x_min - 1) >> 16, y0 = (box.y_min - 1) >> 16;
    const int x1 = (box.x_max + 1) >> 16, y1 = (box.y_max + 1) >> 16;
    for (int kind = 0; kind < 2; kind++) {
        const int id = kind == 0 ? st->line_index : st->arc_index;
        if (id < 0)
            continue;
        TOV_TRY(tov__2d_find(id, x0, y0, x1, y1, 1, &st->hits2));
        for (int k = 0; k < st->hits2.num; k++) {
            const int i = st->hits2.ind[k];
            if (i < 0 || i >= (kind == 0 ? fill_lines->num : fill_lines->num_arcs))
                continue;
            TOV_TRY(ops_reserve(num));
            cont_op *op = &t_ops.ops[num];
            memset(op, 0, sizeof *op);
            if (kind == 0) {
                op->shape.type = MAT_SHAPE_LINE;
                op->shape.s.line = fill_lines->lines[i];
            } else {
                op->shape.type = MAT_SHAPE_ARC;
                op->shape.s.arc = fill_lines->arcs[i];
            }
            op->op = MAT_COP_OP_DIFF;
            num++;
        }
    }
    mat_cont_struc *res = nullptr;
    TOV_TRY(cop_frozen(t_ops.ops, num, &res));
    if (res == nullptr)
        return 0;
    const int status = each_poly(res, [&](mat_cont_struc *p) {
        if (!MAT_POLY_GET_ISLAND(p))
            return 0;
        const limits lim = p[1].e.lim.limits;
        const int y = (int)(((long long)lim.y_min + lim.y_max) / 2);
        const point a = {lim.x_min, y}, b = {lim.x_max, y};
        mat_cont_struc seg;
        memset(&seg, 0, sizeof seg);
        MAT_REC_SET_TYPE(&seg, MAT_CONT_TYPE_SEG);
        seg.e.seg.ps = a;
        seg.e.seg.pe = b;
        int clear = 0;
        TOV_TRY(mat_fill_stroke_clear(MAT_CAP_ROUND, &a, r - 2, &seg, &b, 1, &st->graph, &clear));
        if (clear)
            TOV_TRY(mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &a, &b, r));
        return 0;
    });
    mat__cont_free(res);
    return TOV_TRACED(status);
}

int mat_fill_generic(mat_cont_struc *poly, fill_lines *fill_lines)
{
    TOV_CHECK(checked_poly(poly), CHECKED_POLY_TEXT, ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    const fill_setup *s = mat_fill_st()->cur_setup;
    TOV_CHECK_PTR(s, ERR_ARG);
    TOV_TRY(mat_fill_init());
    int r = 0;
    TOV_TRY(mat_fill_min_aperture(&r, MAT_CAP_ROUND));
    const limits box = poly[1].e.lim.limits;
    const long long h = (long long)box.y_max - box.y_min;
    const int y = (int)(((long long)box.y_min + box.y_max) / 2);
    if (r - h / 2 <= s->accuracy) {
        const int n = poly[0].e.poly.nedge;
        if (n != 4)
            return 0;
        for (int i = 0; i < 2; i++) {
            const mat_cont_struc *a = &poly[2 + i], *b = &poly[2 + i + 2];
            auto hseg = [](const mat_cont_struc *e) {
                return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG && e->e.seg.ps.y == e->e.seg.pe.y;
            };
            if (!hseg(a) || !hseg(b))
                continue;
            const long long lo = std::max(std::min(a->e.seg.ps.x, a->e.seg.pe.x), std::min(b->e.seg.ps.x, b->e.seg.pe.x));
            const long long hi = std::min(std::max(a->e.seg.ps.x, a->e.seg.pe.x), std::max(b->e.seg.ps.x, b->e.seg.pe.x));
            if (hi - lo <= r + 2LL * s->accuracy)
                return 0;
            point ps = {mat_clamp(lo + r), y}, pe = {mat_clamp(hi - r), y};
            if (lo + r > hi - r) {
                const int mid = mat_round((double)(lo + hi) / 2.0);
                ps.x = pe.x = mid;
            }
            return mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &ps, &pe, r);
        }
        return 0;
    }
    if (r < s->overlap)
        TOV_TRY(mat_fill_step_cur_aperture(&r, 1, MAT_CAP_ROUND, s->overlap));
    return generic_remainder(poly, r, fill_lines);
}

int mat_fill_generic_checked(mat_cont_struc *poly, fill_lines *fill_lines)
{
    TOV_CHECK(checked_poly(poly), CHECKED_POLY_TEXT, ERR_ARG);
    return mat_fill_generic(poly, fill_lines);
}

/* ------------------------------------------------------------------ */
/* bottleneck split                                                     */
/* ------------------------------------------------------------------ */

/* A check inside the split: the record goes out quietly and the piece
 * stays unfilled. */
static int quiet_give_up(const char *text, const char *file, int line)
{
    tov__log_disable_stdout();
    tov__log_assert_quiet(text, file, line);
    tov__log_enable_stdout();
    return 0;
}

/* The piece combined by `op` with the rectangle at (x, y) of w x h. */
static int cop_with_rect(mat_cont_struc *poly, long long x, long long y, long long w, long long h, int op,
                         mat_cont_struc **res_p)
{
    cont_op ops[2];
    memset(ops, 0, sizeof ops);
    ops[0].shape.type = MAT_SHAPE_CONT;
    ops[0].shape.s.cont = poly;
    ops[0].op = MAT_COP_OP_UNION;
    ops[1].shape.type = MAT_SHAPE_RECT;
    ops[1].shape.s.rect.pll = {mat_clamp(x), mat_clamp(y)};
    ops[1].shape.s.rect.w = mat_clamp(w);
    ops[1].shape.s.rect.h = mat_clamp(h);
    ops[1].op = op;
    return cop_frozen(ops, 2, res_p);
}

/* The piece less the band [y0, y0 + height] (x widened by 1000). */
static int cut_band(mat_cont_struc *poly, long long y0, long long height, mat_cont_struc **res_p)
{
    const limits box = poly[1].e.lim.limits;
    return cop_with_rect(poly, (long long)box.x_min - 1000, y0, (long long)box.x_max - box.x_min + 2000, height,
                         MAT_COP_OP_DIFF, res_p);
}

/* The polygons of a boolean result: 1 or 2 expected; *n_p the number
 * found, parts[] pointing into res. */
static int result_parts(mat_cont_struc *res, mat_cont_struc **parts, int *n_p)
{
    *n_p = 0;
    return each_poly(res, [&](mat_cont_struc *p) {
        if (*n_p < 2)
            parts[*n_p] = p;
        (*n_p)++;
        return 0;
    });
}

int mat_fill_bottleneck_split(mat_cont_struc *poly, int bottleneck_y, int radius, fill_lines *fill_lines)
{
    TOV_CHECK(checked_poly(poly), CHECKED_POLY_TEXT, ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    TOV_CHECK(radius > 0, "radius > 0", ERR_ARG);
    const limits box = poly[1].e.lim.limits;
    mat_cont_struc *res = nullptr;
    TOV_TRY(cut_band(poly, (long long)bottleneck_y - 100, 200, &res));
    if (res == nullptr)
        return 0;
    mat_cont_struc *parts[2] = {nullptr, nullptr};
    int n = 0;
    int status = result_parts(res, parts, &n);
    if (status != 0) {
        mat__cont_free(res);
        return TOV_TRACED(status);
    }
    const bool two = box.y_min < bottleneck_y - 100 && bottleneck_y + 100 < box.y_max;
    if (two ? n != 2 : n != 1) {
        mat__cont_free(res);
        return quiet_give_up(two ? "nrec == 2 + 2*2 + nedge1 + nedge2" : "nrec == 2 + 2 + nedge1", __FILE__, __LINE__);
    }
    for (int k = 0; k < n; k++) {
        if (!mat_cont_is_poly(parts[k])) {
            mat__cont_free(res);
            return quiet_give_up(CHECKED_POLY_TEXT, __FILE__, __LINE__);
        }
    }
    long long lo = (long long)box.y_min - 100, hi = (long long)box.y_max + 100;
    for (int k = 0; k < n; k++) {
        mat_cont_struc *shrunk = nullptr;
        status = mat__poly_shrink(parts[k], -radius, &shrunk);
        if (status != 0) {
            mat__cont_free(res);
            return TOV_TRACED(status);
        }
        if (shrunk == nullptr)
            continue;
        limits sl = MAT_LIMITS_EMPTY_INIT;
        int npoly = 0;
        mat__cont_count_poly(shrunk, &npoly);
        if (npoly > 0)
            sl = shrunk[1].e.lim.limits;
        mat__cont_free(shrunk);
        if (npoly == 0 || sl.x_min > sl.x_max)
            continue;
        if (sl.y_min > bottleneck_y) {
            hi = std::min<long long>(hi, sl.y_min);
        } else if (sl.y_max < bottleneck_y) {
            lo = std::max<long long>(lo, sl.y_max);
        } else {
            mat__cont_free(res);
            return quiet_give_up("ymax < bottleneck_y", __FILE__, __LINE__);
        }
    }
    mat__cont_free(res);
    res = nullptr;
    TOV_TRY(cut_band(poly, lo, hi - lo, &res));
    if (res == nullptr)
        return 0;
    status = result_parts(res, parts, &n);
    if (status == 0 && n > 2)
        status = quiet_give_up("nrec == 2 + 2*2 + nedge1 + nedge2", __FILE__, __LINE__), n = 0;
    for (int k = 0; status == 0 && k < n; k++) {
        if (!mat_cont_is_poly(parts[k])) {
            quiet_give_up(CHECKED_POLY_TEXT, __FILE__, __LINE__);
            break;
        }
        int poly_class = 20;
        status = mat_fill_classify_piece(parts[k], &poly_class);
        if (status == 0)
            status = mat_fill_piece(parts[k], poly_class, fill_lines);
    }
    mat__cont_free(res);
    return TOV_TRACED(status);
}

/* ------------------------------------------------------------------ */
/* bands between vertex heights                                         */
/* ------------------------------------------------------------------ */

/* Statuses that end the split at once: no memory anywhere, or a stop. */
static bool hard_status(int s)
{
    return s == MAT_FILL_ERR_MEM || s == MAT_POLY_ERR_MEM || s == MAT_COP_ERR_MEM || s == MAT_FILL_ERR_STOP;
}

/* One part of a boolean result as a free-standing checked polygon without
 * the remnants of near touches; *out_p null when it needs no strokes. */
static int standalone_part(const mat_cont_struc *part, mat_cont_struc **out_p)
{
    *out_p = nullptr;
    const int n = part[0].e.poly.nedge;
    if (n < 2)
        return 0;
    mat_cont_struc *p = nullptr;
    TOV_TRY(mat__poly_create(n + 4, &p));
    std::vector<mat_cont_struc> edges(part + 2, part + 2 + n);
    int status = mat__poly_add_edges(&p, edges.data(), n);
    if (status == 0)
        status = mat__poly_close(p);
    if (status == 0)
        status = mat__poly_recalc_limits(p);
    if (status == 0)
        status = mat__poly_simplify(&p);
    if (status == 0)
        status = mat_fill_drop_touch_edges(&p);
    if (status != 0) {
        mat__poly_free(p);
        return TOV_TRACED(status);
    }
    long long w = 0, h = 0;
    mat_fill_poly_extents(p, &w, &h);
    const fill_setup *s = mat_fill_st()->cur_setup;
    const long long small = s != nullptr ? s->aperture_step / 16 : 0;
    if (!checked_poly(p) || w == 0 || h == 0 || (w <= small && h <= small) || p[0].e.poly.nedge < 3) {
        mat__poly_free(p);
        return 0;
    }
    *out_p = p;
    return 0;
}

/* The cut positions of a piece: with across 0 the heights of its vertices
 * and of its arcs' lowest and highest points (where two holes touch inside
 * the piece), with across 1 the x of those arc points; only those strictly
 * inside the piece's box, sorted, once each. */
static int cut_positions(const mat_cont_struc *poly, int across, std::vector<long long> *out)
{
    const limits box = poly[1].e.lim.limits;
    const long long lo = across ? box.x_min : box.y_min, hi = across ? box.x_max : box.y_max;
    std::vector<long long> at;
    for (int k = 0; k < poly[0].e.poly.nedge; k++) {
        const mat_cont_struc *e = &poly[2 + k];
        if (!across)
            at.push_back(e->e.seg.ps.y);
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        limits lim;
        TOV_TRY(mat__trans_curve_limits(&e->e.curve, &lim));
        const mat_curve *c = &e->e.curve;
        const double R = hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y);
        for (int ext = 0; ext < 2; ext++) {
            const long long y = ext ? lim.y_max : lim.y_min;
            /* an arc point of extreme height that is not an end: the
             * circle's bottom or top */
            if (y == c->ps.y || y == c->pe.y)
                continue;
            if (!across)
                at.push_back(y);
            else if (fabs(fabs((double)y - c->pc.y) - R) < 2.0)
                at.push_back(c->pc.x);
        }
    }
    out->clear();
    for (long long v : at)
        if (v > lo && v < hi)
            out->push_back(v);
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
    return 0;
}

/* Fills poly strip by strip between its cut positions (across 0:
 * horizontal strips, 1: vertical ones); a strip part without a class taller
 * than the generic filler takes is split the other way once (depth 0),
 * else the split fails (*failed_p). */
static int split_fill(mat_cont_struc *poly, int across, int depth, fill_lines *fill_lines, bool *failed_p)
{
    double whole = 0, parts = 0;
    TOV_TRY(mat__cont_calc_area(poly, &whole));
    std::vector<long long> pos;
    TOV_TRY(cut_positions(poly, across, &pos));
    if (pos.empty()) {
        *failed_p = true;
        return 0;
    }
    const limits box = poly[1].e.lim.limits;
    const long long lo = across ? box.x_min : box.y_min, hi = across ? box.x_max : box.y_max;
    std::vector<long long> cuts = {lo - 1000};
    cuts.insert(cuts.end(), pos.begin(), pos.end());
    cuts.push_back(hi + 1000);
    int status = 0;
    for (size_t b = 0; status == 0 && !*failed_p && b + 1 < cuts.size(); b++) {
        mat_cont_struc *res = nullptr;
        if (across)
            status = cop_with_rect(poly, cuts[b], (long long)box.y_min - 1000, cuts[b + 1] - cuts[b],
                                   (long long)box.y_max - box.y_min + 2000, MAT_COP_OP_INTERSECT, &res);
        else
            status = cop_with_rect(poly, (long long)box.x_min - 1000, cuts[b], (long long)box.x_max - box.x_min + 2000,
                                   cuts[b + 1] - cuts[b], MAT_COP_OP_INTERSECT, &res);
        if (status != 0 || res == nullptr)
            break;
        double a = 0;
        status = mat__cont_calc_area(res, &a);
        parts += fabs(a);
        if (status == 0)
            status = each_poly(res, [&](mat_cont_struc *part) {
            if (*failed_p)
                return 0;
            mat_cont_struc *p = nullptr;
            TOV_TRY(standalone_part(part, &p));
            if (p == nullptr)
                return 0;
            int poly_class = 20;
            int s = mat_fill_classify_piece(p, &poly_class);
            bool done = false;
            if (s == 0 && poly_class > 18 && poly_class != 19) {
                const limits pl = p[1].e.lim.limits;
                int r = 0;
                s = mat_fill_min_aperture(&r, 0);
                if (s == 0 && (long long)pl.y_max - pl.y_min > 2LL * r) {
                    /* a part without a class: once more the other way */
                    if (depth == 0)
                        s = split_fill(p, !across, 1, fill_lines, failed_p);
                    else
                        *failed_p = true;
                    done = true;
                }
            }
            if (s == 0 && !done)
                s = mat_fill_piece(p, poly_class, fill_lines);
            mat__poly_free(p);
            if (hard_status(s))
                return s;
            if (s != 0)
                *failed_p = true;
            return 0;
        });
        mat__cont_free(res);
    }
    if (status != 0 && !hard_status(status)) {
        *failed_p = true;
        status = 0;
    }
    /* The strips together must give the piece back: a strip the engine
     * could not cut cleanly (a cut line tangent to two arcs where they
     * touch) would leave a part unfilled.  Each cut may move the outline
     * by the rounding of its new vertices. */
    const double tol = 2.0 * ((double)box.x_max - box.x_min + (double)box.y_max - box.y_min) * (double)cuts.size();
    if (status == 0 && !*failed_p && fabs(parts - fabs(whole)) > tol + 1e-6 * fabs(whole))
        *failed_p = true;
    return status;
}

int mat_fill_band_split(mat_cont_struc *poly, fill_lines *fill_lines, int *filled_p)
{
    TOV_CHECK(checked_poly(poly) && TOV_PTR_OK(filled_p), CHECKED_POLY_TEXT, ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    *filled_p = 0;
    const int lines0 = fill_lines->num, arcs0 = fill_lines->num_arcs;
    /* Bands first; where a cut line runs through a touching point of two
     * arcs (tangent to both) the engine may not give the band's parts:
     * then vertical strips first. */
    for (int across = 0; across < 2; across++) {
        bool failed = false;
        const int status = split_fill(poly, across, 0, fill_lines, &failed);
        if (hard_status(status))
            return TOV_TRACED(status);
        if (status == 0 && !failed) {
            *filled_p = 1;
            return 0;
        }
        fill_lines->num = lines0;
        fill_lines->num_arcs = arcs0;
    }
    return 0;
}
