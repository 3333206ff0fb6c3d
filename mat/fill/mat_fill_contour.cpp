/*
 * mat_fill_contour.cpp -- the fill driver: a contour is put into
 * island/hole order and filled island by island ("Fill break islands");
 * each island is tried at up to eight angles and in two repaired forms
 * ("Fill-Main"), optionally after the small-hole pre-fill ("Fill-INH"),
 * and every attempt partitions the island and fills its pieces
 * ("Filling...").  The driver switches the boolean engine's precision and
 * the metric rounding for the run and switches them back at every return.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_clean.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/fill/mat_fopt.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

// Fills a contour by working on a private copy, one island after another, and collecting the
// strokes of an island in a separate list before they join the result. mat__fill_contour feeds the
// islands to mat_fill_island, which offers turned and repaired forms to mat_fill_inh until one is
// accepted and then turns the strokes back. mat_fill_inh may first run the pre-fill and call
// itself on what is left; after that it fills a simple polygon directly or has mat_fill_filling
// partition it. Graph, stroke indexes and current setup live in the shared state from
// mat_fill_st(), so they have to be reset before each fill, which mat_fill_inh and
// mat_fill_filling do.
#define ERR_ARG MAT_FILL_ERR
#define ERR_MEM MAT_FILL_ERR_MEM
#define ERR_STOP MAT_FILL_ERR_STOP

/* The angles of Fill-Main's first eight attempts, in degrees. */
static const int fill_rotations[8] = {0, 90, 180, 270, 45, 135, 30, 120};

/* The work array of the polygon clean-up, kept between calls. */
static thread_local cont_op *clean_ops;
// Counted in operations, not bytes. The array only grows until mat_fill_clean_poly is called with
// two null pointers, which releases it.
static thread_local int clean_ops_alloc;

/* ------------------------------------------------------------------ */
/* switches                                                             */
/* ------------------------------------------------------------------ */

/* MAT_FILL_NO_ROUND_TO_SQUARE: "1" switches the pre-fill off, another
 * value on, and an unset variable keeps the switch as it is. */
static int round_to_square_now(void)
{
    // The choice is stored in the shared state, so it stays in force when the variable is unset
    // later.
    mat_fill_state *st = mat_fill_st();
    const char *v = getenv("MAT_FILL_NO_ROUND_TO_SQUARE");
    if (v != nullptr)
        st->no_round_to_square = strcmp(v, "1") == 0;
    return !st->no_round_to_square;
}

static bool print_switch(const fill_setup *setup)
{
    const char *v = getenv("MAT_FILL_PRINT");
    return (setup != nullptr && setup->print) || (v != nullptr && strcmp(v, "1") == 0);
}

/* Closes a frame on a failure path (its own stop answer is not asked). */
static int close_frame(const char *frame, int status)
{
    unsigned char ignored = 0;
    tov__com_progress_frame_close(frame, __FILE__, __LINE__, &ignored);
    return status;
}

// An error code takes precedence over a stop request, and a stop request becomes an error code of
// its own.
static int stop_status(int status, unsigned char stop) { return status != 0 ? status : (stop ? ERR_STOP : 0); }

/* The polygons of a contour in record order (DEL records skipped). */
static int next_poly(const mat_cont_struc *cont, int *nr_p)
{
    // The caller starts the cursor at 2, behind the contour's header and limits. A hit moves it
    // past the polygon's header, limits and edges, so a polygon at 2 with four edges leaves it at
    // 8. At the end -1 is returned and the cursor is not changed.
    const int nrec = cont->e.hdr.nrec;
    int nr = *nr_p;
    while (nr < nrec && MAT_REC_TYPE(&cont[nr]) != MAT_CONT_TYPE_POLY)
        nr++;
    if (nr >= nrec)
        return -1;
    *nr_p = nr + cont[nr].e.poly.nedge + 2;
    return nr;
}

/* ------------------------------------------------------------------ */
/* repairs                                                              */
/* ------------------------------------------------------------------ */

static int grow_clean_ops(int want)
{
    // Buffer and size are updated only after the allocation has been checked, so a failure leaves
    // the old array in use.
    if (want <= clean_ops_alloc)
        return 0;
    void *_new_buf = TOV_REALLOC(clean_ops, (long long)want * (long long)sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    clean_ops = (cont_op *)_new_buf;
    clean_ops_alloc = want;
    return 0;
}

/* The first island of a result whose box area exceeds 0.95 of the source
 * box's area, or -1. */
static int big_island(const mat_cont_struc *res, const limits *src)
{
    // Areas are computed in double because their product may not fit an int. For a source box of
    // 1000 by 1000, an island box of 980 by 980 (960400) qualifies and one of 970 by 970 (940900)
    // does not.
    const double src_area = ((double)src->x_max - src->x_min) * ((double)src->y_max - src->y_min);
    for (int nr = 2, at; (at = next_poly(res, &nr)) >= 0;) {
        if (!MAT_POLY_GET_ISLAND(&res[at]))
            continue;
        const limits b = res[at + 1].e.lim.limits;
        if (((double)b.x_max - b.x_min) * ((double)b.y_max - b.y_min) > 0.95 * src_area)
            return at;
    }
    return -1;
}

/* Appends a copy of the polygon to the contour *dst (created on first
 * use), reversed when flip is set. */
static int append_poly(const mat_cont_struc *poly, int flip, mat_cont_struc **dst)
{
    // Four records beyond the edges: header and limits for the new contour and for the polygon.
    if (*dst == nullptr)
        TOV_TRY(mat__cont_create(poly[0].e.poly.nedge + 2 + 2, dst));
    if (!flip)
        return TOV_TRACED(mat__cont_add_phys_poly(poly, dst));
    // Reversal works in place, so it is done on a copy and the caller's polygon stays as it is.
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_dup(poly, &copy));
    int status = mat__poly_change_dir(copy);
    if (status == 0)
        status = mat__cont_add_phys_poly(copy, dst);
    mat__cont_free(copy);
    return TOV_TRACED(status);
}

/* Appends the islands of an engine result (a contour or a free-standing
 * polygon, null for nothing) to *dst, each reversed when flip is set; the
 * result's holes are left out. */
static int append_islands(const mat_cont_struc *res, int flip, mat_cont_struc **dst)
{
    if (res == nullptr)
        return 0;
    // A free-standing hole adds nothing, and this counts as success.
    if (mat_cont_is_poly(res))
        return MAT_POLY_GET_ISLAND(res) ? TOV_TRACED(append_poly(res, flip, dst)) : 0;
    for (int nr = 2, at; (at = next_poly(res, &nr)) >= 0;)
        if (MAT_POLY_GET_ISLAND(&res[at]))
            TOV_TRY(append_poly(&res[at], flip, dst));
    return 0;
}

/* A polygon less strokes along its own edges: thin spikes and slivers go.
 * *clean_poly: the dominant island of what is left (a polygon), or, when
 * the polygon fell apart into pieces none of which dominates (a chain of
 * clearances touching at points), a contour of all the pieces; null when
 * nothing is left.  A hole's pieces are holes again. */
static int mat_fill_clean_poly(const mat_cont_struc *poly, mat_cont_struc **clean_poly)
{
    // Two null pointers are the request to release the work array; mat_fill_clean_island makes
    // that call after its run.
    if (poly == nullptr && clean_poly == nullptr) {
        if (clean_ops != nullptr)
            TOV_FREE(clean_ops);
        clean_ops = nullptr;
        clean_ops_alloc = 0;
        return 0;
    }
    TOV_CHECK(TOV_PTR_OK(poly) && mat_cont_is_poly(poly), MAT_POLY_TEST_TEXT("poly"), ERR_ARG);
    TOV_CHECK_PTR(clean_poly, ERR_ARG);
    *clean_poly = nullptr;
    const int island = MAT_POLY_GET_ISLAND(poly) ? 1 : 0;
    // The width of the strokes subtracted along the edges; holes get twice the width of islands.
    const int r = island ? 100 : 200;
    const int n = poly[0].e.poly.nedge;
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_dup(poly, &copy));
    // A hole is reversed so that the engine sees it as an island; the result is turned round again
    // below.
    int status = island ? 0 : mat__poly_change_dir(copy);
    // One operation for the polygon itself and one for each edge.
    if (status == 0)
        status = grow_clean_ops(n + 1);
    if (status != 0) {
        mat__cont_free(copy);
        return TOV_TRACED(status);
    }
    // The array is reused between polygons and reallocation does not clear new memory, so fields
    // not set below would otherwise hold leftovers.
    memset(clean_ops, 0, (size_t)(n + 1) * sizeof(cont_op));
    clean_ops[0].shape.type = MAT_SHAPE_CONT;
    // The operation only points to the copy, which therefore has to live until the engine has run.
    clean_ops[0].shape.s.cont = copy;
    clean_ops[0].op = MAT_COP_OP_UNION;
    for (int k = 0; k < n && status == 0; k++) {
        const mat_cont_struc *e = &copy[2 + k];
        cont_op *op = &clean_ops[k + 1];
        // Each edge is subtracted as a round-capped stroke along its own course, which eats away
        // whatever is thinner than the strokes reach.
        op->op = MAT_COP_OP_DIFF;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
            op->shape.type = MAT_SHAPE_LINE;
            op->shape.s.line.seg = e->e.seg;
            op->shape.s.line.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
        } else if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
            op->shape.type = MAT_SHAPE_ARC;
            op->shape.s.arc.ps = e->e.curve.ps;
            op->shape.s.arc.pe = e->e.curve.pe;
            op->shape.s.arc.pc = e->e.curve.pc;
            // Only the direction bit is handed on; other curve flags, such as convexity, stay
            // behind.
            op->shape.s.arc.flags = e->e.curve.flags & MAT_CURVE_CW_BIT;
            op->shape.s.arc.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
        } else {
            tov__log_assert("type == 3 || type == 4", __FILE__, __LINE__);
            status = ERR_ARG;
        }
    }
    mat_cont_struc *res = nullptr;
    if (status == 0) {
        tov__com_progress_freeze(1, __FILE__, __LINE__);
        status = mat__cop_do(clean_ops, n + 1, &res, nullptr);
        // Unfrozen before the status is looked at, so the failure path leaves progress running as
        // well.
        tov__com_progress_freeze(0, __FILE__, __LINE__);
    }
    mat__cont_free(copy);
    if (status != 0) {
        mat__cont_free(res);
        return TOV_TRACED(status);
    }
    mat_cont_struc *out = nullptr;
    if (mat_cont_is_poly(res)) {
        // An island went in, so a single polygon coming out has to be an island too.
        if (!MAT_POLY_GET_ISLAND(res)) {
            tov__log_assert("is_island", __FILE__, __LINE__);
            status = ERR_ARG;
        }
        if (status == 0)
            status = mat__cont_dup(res, &out);
        if (status == 0 && !island)
            status = mat__poly_change_dir(out);
    } else if (res[0].e.hdr.nrec > 2) {
        // When one island dominates, only that one is kept and the other fragments are dropped;
        // otherwise all the islands are passed on.
        const int at = big_island(res, &poly[1].e.lim.limits);
        if (at >= 0) {
            status = mat__cont_dup(&res[at], &out);
            if (status == 0 && !island)
                status = mat__poly_change_dir(out);
        } else {
            status = append_islands(res, !island, &out);
        }
    }
    mat__cont_free(res);
    if (status != 0) {
        mat__cont_free(out);
        return TOV_TRACED(status);
    }
    *clean_poly = out;
    return 0;
}

/* Polygon by polygon through a repair into a new contour: the first
 * polygon must be an island (a repaired form may hold several islands, a
 * first one taken apart), and every piece a repair makes of a polygon
 * keeps the polygon's kind.  A repair's result is a polygon, a contour of
 * pieces or null for nothing. */
typedef int (*poly_repair)(const mat_cont_struc *poly, mat_cont_struc **out);

static int add_pieces(const mat_cont_struc *pieces, int island, mat_cont_struc **res)
{
    // A contour is handled by calling this function again for its polygons, so the check of the
    // kind sits in one place. A piece whose kind differs from its source would turn filled area
    // into a hole or the reverse, and is refused.
    if (mat_cont_is_poly(pieces)) {
        if ((MAT_POLY_GET_ISLAND(pieces) ? 1 : 0) != island) {
            tov__log_assert("is_island == is_island", __FILE__, __LINE__);
            return ERR_ARG;
        }
        return TOV_TRACED(mat__cont_add_phys_poly(pieces, res));
    }
    for (int nr = 2, at; (at = next_poly(pieces, &nr)) >= 0;)
        TOV_TRY(add_pieces(&pieces[at], island, res));
    return 0;
}

// Runs the repair over the polygons one at a time and gathers the outcome in a new contour owned
// by the caller. *out_p stays null on failure, which lets attempt_contour try another repair with
// the same variable.
static int repair_island(const mat_cont_struc *cont, poly_repair repair, mat_cont_struc **out_p)
{
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_ARG);
    TOV_CHECK_PTR(out_p, ERR_ARG);
    *out_p = nullptr;
    /* the polygons in record order (a free-standing polygon is its own) */
    std::vector<int> polys;
    if (mat_cont_is_poly(cont))
        polys.push_back(0);
    else
        for (int nr = 2, at; (at = next_poly(cont, &nr)) >= 0;)
            polys.push_back(at);
    mat_cont_struc *res = nullptr;
    const int nrec = mat_cont_is_cont(cont) ? cont[0].e.hdr.nrec : cont[0].e.poly.nedge + 2;
    TOV_TRY(mat__cont_create(nrec > 2 ? nrec : 2, &res));
    int status = 0;
    for (size_t k = 0; status == 0 && k < polys.size(); k++) {
        const mat_cont_struc *src = &cont[polys[k]];
        const int island = MAT_POLY_GET_ISLAND(src) ? 1 : 0;
        // Only the first polygon is checked for its kind; later ones may be islands or holes.
        if (k == 0 && !island) {
            tov__log_assert("first polygon an island", __FILE__, __LINE__);
            status = ERR_ARG;
            break;
        }
        mat_cont_struc *pieces = nullptr;
        status = repair(src, &pieces);
        // Null pieces mean that the polygon vanished in the repair. It is left out, so the result
        // can hold fewer polygons than the source, or none.
        if (status == 0 && pieces != nullptr)
            status = add_pieces(pieces, island, &res);
        mat__cont_free(pieces);
    }
    if (status != 0) {
        mat__cont_free(res);
        return TOV_TRACED(status);
    }
    *out_p = res;
    return 0;
}

static int mat_fill_clean_island(const mat_cont_struc *cont, mat_cont_struc **clean_cont)
{
    const int status = repair_island(cont, mat_fill_clean_poly, clean_cont);
    // Releases the work array whether or not the repair succeeded.
    mat_fill_clean_poly(nullptr, nullptr);
    return TOV_TRACED(status);
}

/* The islands of a result, each as a polygon of its own (the caller frees
 * them). */
static int island_list(const mat_cont_struc *res, std::vector<mat_cont_struc *> *out)
{
    // The islands are first collected in one contour and then copied out singly. If copying fails
    // midway, the polygons already in the list stay there for the caller to free.
    mat_cont_struc *all = nullptr;
    int status = append_islands(res, 0, &all);
    for (int nr = 2, at; status == 0 && all != nullptr && (at = next_poly(all, &nr)) >= 0;) {
        mat_cont_struc *one = nullptr;
        status = mat__cont_dup(&all[at], &one);
        if (status == 0)
            out->push_back(one);
    }
    mat__cont_free(all);
    return TOV_TRACED(status);
}

/* The union of polygons through the engine, progress frozen. */
static int union_of(const std::vector<mat_cont_struc *> &polys, mat_cont_struc **res)
{
    // The operations only point to the polygons, so the caller must keep these until the call
    // returns.
    std::vector<cont_op> ops(polys.size());
    memset(ops.data(), 0, ops.size() * sizeof(cont_op));
    for (size_t k = 0; k < polys.size(); k++) {
        ops[k].shape.type = MAT_SHAPE_CONT;
        ops[k].shape.s.cont = polys[k];
        ops[k].op = MAT_COP_OP_UNION;
    }
    tov__com_progress_freeze(1, __FILE__, __LINE__);
    const int status = mat__cop_do(ops.data(), (int)ops.size(), res, nullptr);
    tov__com_progress_freeze(0, __FILE__, __LINE__);
    return TOV_TRACED(status);
}

static void free_all(std::vector<mat_cont_struc *> *polys)
{
    for (mat_cont_struc *p : *polys)
        mat__cont_free(p);
    polys->clear();
}

/* An island polygon shrunk and grown back by 2540 units, into *out
 * reversed when flip is set (null when nothing is left).  Where the
 * shrunk form falls apart, every piece is grown back and the pieces are
 * united: the polygon's thin necks go and its thick parts stay, each an
 * island of its own. */
static int shrink_grow(const mat_cont_struc *poly, int flip, mat_cont_struc **out)
{
    *out = nullptr;
    mat_cont_struc *res = nullptr;
    // Moving the outline in by 2540 removes whatever is up to 5080 wide. A neck of 4000
    // disappears, while one of 6000 shrinks to 920 and is grown back to 6000. The polygon has to
    // be an island, which is why resize_poly reverses holes first.
    TOV_TRY(mat__vec_offset_island_2(poly, -2540.0, 1.0, &res));
    std::vector<mat_cont_struc *> inner, grown;
    int status = island_list(res, &inner);
    mat__cont_free(res);
    for (size_t k = 0; status == 0 && k < inner.size(); k++) {
        res = nullptr;
        status = mat__vec_offset_island_2(inner[k], 2540.0, 1.0, &res);
        const int before = (int)grown.size();
        if (status == 0)
            status = island_list(res, &grown);
        // A piece that survived the shrinking must give at least one island when grown; none at
        // all is treated as an error.
        if (status == 0 && (int)grown.size() == before) {
            tov__log_assert("npoly == 1", __FILE__, __LINE__);
            status = ERR_ARG;
        }
        mat__cont_free(res);
    }
    free_all(&inner);
    // A single piece needs no union. Several may overlap once they are grown, so the engine unites
    // them first. With no piece left, *out stays null and the status is 0.
    if (status == 0 && grown.size() == 1) {
        status = append_poly(grown[0], flip, out);
    } else if (status == 0 && grown.size() > 1) {
        res = nullptr;
        status = union_of(grown, &res);
        if (status == 0)
            status = append_islands(res, flip, out);
        mat__cont_free(res);
    }
    free_all(&grown);
    if (status != 0) {
        mat__cont_free(*out);
        *out = nullptr;
    }
    return TOV_TRACED(status);
}

static int resize_poly(const mat_cont_struc *poly, mat_cont_struc **out)
{
    *out = nullptr;
    // A polygon with one edge is a full circle without necks to remove, and it is passed on
    // unchanged.
    if (poly[0].e.poly.nedge == 1)
        return TOV_TRACED(mat__cont_dup(poly, out));
    if (MAT_POLY_GET_ISLAND(poly))
        return TOV_TRACED(shrink_grow(poly, 0, out));
    // A hole is shrunk and grown as an island on a reversed copy, and the flip argument gives the
    // result its original direction back.
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_dup(poly, &copy));
    int status = mat__poly_change_dir(copy);
    if (status == 0)
        status = shrink_grow(copy, 1, out);
    mat__cont_free(copy);
    return TOV_TRACED(status);
}

static int mat_fill_resize_island(const mat_cont_struc *cont, mat_cont_struc **resize_cont)
{
    return TOV_TRACED(repair_island(cont, resize_poly, resize_cont));
}

/* ------------------------------------------------------------------ */
/* Filling...                                                           */
/* ------------------------------------------------------------------ */

static int graph_index(mat_fill_state *st)
{
    const fill_setup *s = st->cur_setup;
    // With the grid on, an existing index is emptied and used again; with the grid off it is
    // deleted. The id -1 means that there is none.
    if (s->grid) {
        if (st->graph.index_id >= 0)
            return TOV_TRACED(tov__2d_clear(st->graph.index_id));
        int id = -1;
        TOV_TRY(tov__2d_create(nullptr, 0, s->quanta, &id));
        st->graph.index_id = id;
        return 0;
    }
    if (st->graph.index_id >= 0) {
        tov__2d_delete(st->graph.index_id);
        st->graph.index_id = -1;
    }
    return 0;
}

// Partitions the contour and fills the resulting pieces. The steps depend on their order: the
// stroke indexes are built once the outline pass and the partition have run on fill_lines, and the
// points must be added and sorted before mat_fill_create_lines walks them. A step runs only if
// those before it succeeded, so the first error code is the one returned.
static int mat_fill_filling(const mat_cont_struc *contour, fill_lines *fill_lines)
{
    static const char frame[] = "Filling...";
    TOV_CHECK(TOV_PTR_OK(contour) && (mat_cont_is_cont(contour) || mat_cont_is_poly(contour)),
              "((unsigned int)(contour) > 1000) && " MAT_CONT_OR_POLY_TEXT("contour"), ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    mat_fill_state *st = mat_fill_st();
    TOV_CHECK_PTR(st->cur_setup, ERR_ARG);
    // Points and graph index left from an earlier fill are cleared before the new contour is
    // copied into the graph.
    mat_fill_reset_points();
    TOV_TRY(graph_index(st));
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(frame, 100, __FILE__, __LINE__, &stop));
    // The step sizes 8, 20, 3, 5 and 64 add up to the 100 the frame was opened with.
    int status = tov__com_progress_step_open(frame, 8, 0, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = mat_fill_copy_graph(&st->graph, contour, 0, 0, 3);
    if (status == 0)
        status = tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = mat_fill_outline_pass(contour, fill_lines);
    if (status == 0)
        status = tov__com_progress_step_open(frame, 20, 0, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = mat_fill_partition(fill_lines, 1, 0);
    if (status == 0)
        status = tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = mat_fill_index_lines(fill_lines, &st->line_index);
    if (status == 0)
        status = mat_fill_index_arcs(fill_lines, &st->arc_index);
    if (status == 0)
        status = mat_fill_add_cps(&st->graph);
    if (status == 0)
        status = tov__com_progress_step_open(frame, 3, 1, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = mat_fill_sort_points();
    if (status == 0)
        status = tov__com_progress_step_open(frame, 5, 1, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = tov__com_progress_step_open(frame, 64, 0, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = mat_fill_create_lines(fill_lines, st->cur_setup);
    if (status == 0)
        status = tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop);
    if (status != 0)
        return TOV_TRACED(close_frame(frame, status));
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    if (st->verbose)
        tov__log_write_severity(0, " \n A total of %d fill lines were generated \n", fill_lines->num);
    return 0;
}

/* ------------------------------------------------------------------ */
/* Fill-INH                                                             */
/* ------------------------------------------------------------------ */

static int mat_fill_inh(mat_cont_struc *contour, int round_to_square, fill_lines *fill_lines,
                        const fill_setup *fill_setup);

/* The pre-fill on a fresh copy, then the fill of the simpler copy. */
static int inh_prefilled(const mat_cont_struc *contour, fill_lines *fill_lines, const fill_setup *setup)
{
    static const char frame[] = "Fill-INH";
    mat_cont_struc *copy = nullptr;
    // Works on a copy because the pre-fill changes the contour, while the caller's may be needed
    // again for another attempt.
    TOV_TRY(mat__cont_dup(contour, &copy));
    if (mat_cont_is_cont(copy))
        MAT_HDR_SET_INH(copy, 0);
    int status = mat__cont_make_inh(&copy);
    if (status != 0) {
        mat__cont_free(copy);
        return TOV_TRACED(status);
    }
    // Remembered so that a failure below takes back the strokes of the pre-fill together with
    // those of the fill after it.
    const int lines0 = fill_lines->num, arcs0 = fill_lines->num_arcs;
    unsigned char stop = 0;
    status = tov__com_progress_frame_open(frame, 100, __FILE__, __LINE__, &stop);
    if (status == 0)
        status = stop_status(tov__com_progress_step_open(frame, 10, 0, __FILE__, __LINE__, &stop), stop);
    if (status == 0) {
        status = mat__fopt_main(&copy, setup, fill_lines);
        // The pre-fill has its own stop code. It is translated because mat_fill_island ends its
        // attempts only on ERR_STOP and would take another code for a failed angle.
        if (status == MAT_FOPT_ERR_STOP)
            status = ERR_STOP;
    }
    if (status == 0)
        status = stop_status(tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop), stop);
    if (status == 0)
        status = stop_status(tov__com_progress_step_open(frame, 90, 0, __FILE__, __LINE__, &stop), stop);
    // Passing 0 for round_to_square keeps the nested call from starting the pre-fill again.
    if (status == 0)
        status = mat_fill_inh(copy, 0, fill_lines, setup);
    if (status == 0)
        status = stop_status(tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop), stop);
    mat__cont_free(copy);
    if (status != 0) {
        // Cutting the counts back is enough to discard the strokes added since.
        fill_lines->num = lines0;
        fill_lines->num_arcs = arcs0;
        return TOV_TRACED(close_frame(frame, status));
    }
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return stop ? ERR_STOP : 0;
}

// Fills one contour, with or without the pre-fill. With round_to_square set, the work goes to
// inh_prefilled, which comes back here with the flag at 0.
static int mat_fill_inh(mat_cont_struc *contour, int round_to_square, fill_lines *fill_lines,
                        const fill_setup *fill_setup)
{
    TOV_CHECK_PTR(contour, ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    TOV_CHECK(mat_cont_is_cont(contour) || mat_cont_is_poly(contour), MAT_CONT_OR_POLY_TEXT("contour"), ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    // The word struct is needed because the parameter fill_setup hides the type of the same name.
    const struct fill_setup *setup = fill_setup != nullptr ? fill_setup : mat_fill_template();
    const limits box = contour[1].e.lim.limits;
    // A contour narrower or lower than min_round succeeds without strokes: with min_round 1000, a
    // box of 900 by 5000 returns here. mat_fill_island then judges by the area whether that is
    // acceptable.
    if ((long long)box.x_max - box.x_min < setup->min_round || (long long)box.y_max - box.y_min < setup->min_round)
        return 0;
    if (round_to_square)
        return TOV_TRACED(inh_prefilled(contour, fill_lines, setup));
    TOV_TRY(mat_fill_init());
    // These indexes describe the strokes of an earlier fill; -1 keeps them from being deleted
    // twice.
    if (st->line_index >= 0) {
        tov__2d_delete(st->line_index);
        st->line_index = -1;
    }
    if (st->arc_index >= 0) {
        tov__2d_delete(st->arc_index);
        st->arc_index = -1;
    }
    // Only the pointer is stored, so the setup has to stay alive for the whole fill.
    st->cur_setup = setup;
    int status = 0;
    if (mat_cont_is_cont(contour)) {
        status = mat_fill_filling(contour, fill_lines);
    } else {
        int poly_class = 20;
        TOV_TRY(mat_fill_classify_piece(contour, &poly_class));
        // Classes 20 and 2 are partitioned like a full contour; the other classes are filled as
        // one piece without a partition.
        if (poly_class == 20 || poly_class == 2) {
            status = mat_fill_filling(contour, fill_lines);
        } else {
            // The direct route builds no graph, so one left by an earlier partition is emptied.
            TOV_TRY(mat__cop_clear_graph(&st->graph, &st->pool));
            // If an arc fails the check, control falls through to the dump below; a failure inside
            // mat_fill_piece returns at once without a dump.
            status = mat_fill_check_arcs(contour);
            if (status == 0)
                return TOV_TRACED(mat_fill_piece(contour, poly_class, fill_lines));
        }
    }
    if (status != 0 && print_switch(setup))
        mat_fill_dump(contour);
    return TOV_TRACED(status);
}

/* ------------------------------------------------------------------ */
/* Fill-Main                                                            */
/* ------------------------------------------------------------------ */

/* Turns the strokes from the given counts on by the given degrees about
 * the centre: quarter turns through a placement transform (exact), other
 * angles by the rotation formula, truncated. */
static void turn_strokes(fill_lines *fl, int lines0, int arcs0, const point *c, int degrees)
{
    if (degrees % 90 == 0) {
        trans tr;
        memset(&tr, 0, sizeof tr);
        // Origin and offset are both the centre, so the centre stays fixed while points turn about
        // it.
        tr.org_x = tr.off_x = c->x;
        tr.org_y = tr.off_y = c->y;
        // The angle is a count of quarter turns from 0 to 3; 270 degrees give 3.
        tr.angle = (degrees / 90) % 4;
        tr.cos_fi = 1.0;
        for (int k = lines0; k < fl->num; k++) {
            mat__trans_local2world_p(&fl->lines[k].seg.ps, &tr);
            mat__trans_local2world_p(&fl->lines[k].seg.pe, &tr);
        }
        for (int k = arcs0; k < fl->num_arcs; k++) {
            mat__trans_local2world_p(&fl->arcs[k].ps, &tr);
            mat__trans_local2world_p(&fl->arcs[k].pe, &tr);
            mat__trans_local2world_p(&fl->arcs[k].pc, &tr);
        }
        return;
    }
    // Positive degrees turn clockwise when y points up. At 315 degrees about (0,0) the point
    // (100,0) becomes (70.7,70.7) and is stored as (70,70).
    const double th = degrees * M_PI / 180.0, cs = cos(th), sn = sin(th);
    auto rot = [&](point *p) {
        // Both offsets are taken before p->x is overwritten, because the new y depends on the old
        // x.
        const double dx = (double)p->x - c->x, dy = (double)p->y - c->y;
        p->x = (int)(c->x + cs * dx + sn * dy);
        p->y = (int)(c->y - sn * dx + cs * dy);
    };
    for (int k = lines0; k < fl->num; k++) {
        rot(&fl->lines[k].seg.ps);
        rot(&fl->lines[k].seg.pe);
    }
    for (int k = arcs0; k < fl->num_arcs; k++) {
        rot(&fl->arcs[k].ps);
        rot(&fl->arcs[k].pe);
        rot(&fl->arcs[k].pc);
    }
}

/* The contour of attempt n; *own_p 1 when the caller must free it.  The
 * repaired forms of attempts 8 and 9 are kept in *repaired_p for the
 * next attempt. */
static int attempt_contour(int n, mat_cont_struc *island, const point *centre, mat_cont_struc **repaired_p,
                           mat_cont_struc **cont_p, int *own_p)
{
    *cont_p = nullptr;
    *own_p = 0;
    // The first attempt uses the island itself, so the caller must not free it as an attempt.
    if (n == 0) {
        *cont_p = island;
        return 0;
    }
    if (n < 8) {
        mat_cont_struc *copy = nullptr;
        TOV_TRY(mat__cont_dup(island, &copy));
        const int status = mat__cont_rotate_fi(copy, centre, fill_rotations[n] * M_PI / 180.0);
        if (status != 0) {
            mat__cont_free(copy);
            return TOV_TRACED(status);
        }
        *cont_p = copy;
        *own_p = 1;
        return 0;
    }
    // Attempt 8 cleans the island and falls back to shrinking and growing if that fails. The
    // result belongs to *repaired_p, which is why *own_p stays 0.
    if (n == 8) {
        mat_cont_struc *fixed = nullptr;
        int status = mat_fill_clean_island(island, &fixed);
        if (status != 0)
            status = mat_fill_resize_island(island, &fixed);
        if (status != 0) {
            mat_fill_dump(island);
            return TOV_TRACED(status);
        }
        *repaired_p = fixed;
        *cont_p = fixed;
        return 0;
    }
    if (n == 9) {
        mat_cont_struc *fixed = nullptr;
        // Builds on the form left by attempt 8. That form is freed and its pointer cleared before
        // the status is tested, so a failure leaves no stale pointer for the caller to free again.
        // The fallback starts over from the untouched island.
        int status = mat_fill_resize_island(*repaired_p, &fixed);
        mat__cont_free(*repaired_p);
        *repaired_p = nullptr;
        if (status != 0)
            status = mat_fill_resize_island(island, &fixed);
        if (status != 0) {
            mat_fill_dump(island);
            return TOV_TRACED(status);
        }
        *repaired_p = fixed;
        *cont_p = fixed;
        return 0;
    }
    // Attempt 10 is the repaired form of attempt 9 turned by 90 degrees. The turned copy goes to
    // the caller, while the form itself remains in *repaired_p.
    mat_cont_struc *copy = nullptr;
    int status = mat__cont_dup(*repaired_p, &copy);
    if (status == 0)
        status = mat__cont_rotate_fi(copy, centre, M_PI / 2);
    if (status != 0) {
        mat__cont_free(copy);
        mat_fill_dump(island);
        return TOV_TRACED(status);
    }
    *cont_p = copy;
    *own_p = 1;
    return 0;
}

// Null by default and separate for each thread; when set, it is told how many attempts an island
// took, including on failure.
thread_local mat_fill_attempts_hook mat_fill_attempts_observer = nullptr;

// Tries up to eleven forms of the island and keeps the strokes of the first acceptable one. A
// failed fill moves on to the next form, whereas a stop request or a failure to build a form ends
// the loop.
static int mat_fill_island(mat_cont_struc *island, fill_lines *fill_lines, const fill_setup *fill_setup)
{
    static const char frame[] = "Fill-Main";
    TOV_CHECK(TOV_PTR_OK(island) && (mat_cont_is_cont(island) || mat_cont_is_poly(island)),
              "((unsigned int)(island) > 1000) && " MAT_CONT_OR_POLY_TEXT("island"), ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    /* The working copy; a missing setup means the template. */
    const struct fill_setup caller = fill_setup != nullptr ? *fill_setup : *mat_fill_template();
    // The square limits change from attempt to attempt, so they are set in a copy and read back
    // from caller.
    struct fill_setup work = caller;
    const limits box = island[1].e.lim.limits;
    // Summed in 64 bits because two large coordinates may not fit an int. The same centre serves
    // for turning the island and for turning its strokes back.
    const point centre = {(int)(((long long)box.x_min + box.x_max) / 2), (int)(((long long)box.y_min + box.y_max) / 2)};
    const int lines0 = fill_lines->num, arcs0 = fill_lines->num_arcs;
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(frame, 1, __FILE__, __LINE__, &stop));
    mat_cont_struc *repaired = nullptr;
    int status = 0, accepted = -1, opened = 0;
    for (int n = 0; n <= 10 && accepted < 0; n++) {
        if (n > 0) {
            // Throws away what the previous attempt left before the next one begins.
            fill_lines->num = lines0;
            fill_lines->num_arcs = arcs0;
            const int s = stop_status(tov__com_progress_step_close(frame, 1, __FILE__, __LINE__, &stop), stop);
            if (s != 0) {
                status = s;
                break;
            }
        }
        mat_cont_struc *attempt = nullptr;
        int own = 0;
        const int s = attempt_contour(n, island, &centre, &repaired, &attempt, &own);
        if (s != 0) {
            status = s;
            break;
        }
        // Attempts 4 to 7 are the turns by 45, 135, 30 and 120 degrees, and they run with both
        // square limits at 0. Later attempts get the caller's limits back.
        const bool round_only = n >= 4 && n < 8;
        work.min_square = round_only ? 0 : caller.min_square;
        work.max_square = round_only ? 0 : caller.max_square;
        status = stop_status(tov__com_progress_step_open(frame, 1, 0, __FILE__, __LINE__, &stop), stop);
        opened++;
        if (status == 0)
            status = mat_fill_inh(attempt, round_to_square_now(), fill_lines, &work);
        double area = 0;
        // The area is needed only when the fill succeeded without strokes; otherwise it stays 0
        // and plays no part in the decision.
        if (status == 0 && fill_lines->num == lines0 && fill_lines->num_arcs == arcs0)
            status = mat__cont_calc_area(attempt, &area);
        if (own)
            mat__cont_free(attempt);
        if (status == ERR_STOP)
            break;
        // The status is kept in case no attempt follows, and the next attempt overwrites it.
        if (status != 0) {
            if (n == 10)
                mat_fill_dump(island);
            continue;
        }
        const bool strokes = fill_lines->num > lines0 || fill_lines->num_arcs > arcs0;
        // An attempt without strokes is accepted if the area is no larger than a circle of radius
        // min_round. With min_round 100 the limit is about 31416, so an area of 20000 ends the
        // search and one of 50000 leads to another attempt. Attempt 10 is accepted in any case
        // once it succeeds.
        if (strokes || M_PI * work.min_round * work.min_round >= fabs(area) || n == 10)
            accepted = n;
    }
    mat__cont_free(repaired);
    if (mat_fill_attempts_observer != nullptr)
        mat_fill_attempts_observer(opened);
    if (accepted < 0)
        return TOV_TRACED(close_frame(frame, status != 0 ? status : 0));
    status = stop_status(tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop), stop);
    if (status != 0)
        return TOV_TRACED(close_frame(frame, status));
    // The strokes get the rest of a full turn, so those made at 45 degrees are turned by 315.
    // Attempts 0, 8 and 9 were not turned and need nothing, and attempt 10 was turned by 90, hence
    // 270.
    if (accepted >= 1 && accepted <= 7)
        turn_strokes(fill_lines, lines0, arcs0, &centre, 360 - fill_rotations[accepted]);
    else if (accepted == 10)
        turn_strokes(fill_lines, lines0, arcs0, &centre, 270);
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return stop ? ERR_STOP : 0;
}

/* ------------------------------------------------------------------ */
/* Fill break islands                                                   */
/* ------------------------------------------------------------------ */

namespace {
/* What one run holds and switches, undone at every return. */
struct fill_run {
    // Set only after the precision has been switched, so the destructor does not switch back
    // something that never changed.
    int ultra = 0;
    mat_cont_struc *copy = nullptr;
    mat_cont_struc *island = nullptr;
    // Runs on every way out, including the early returns hidden in TOV_TRY. Metric rounding is
    // cleared whether or not this run switched it on.
    ~fill_run()
    {
        mat__cont_free(island);
        mat__cont_free(copy);
        if (ultra)
            mat__cop_set_normal_prec();
        mat_fill_clear_metric();
    }
};
} // namespace

// Replaces the contents of fill_lines with the strokes for the whole contour. The contour is not
// changed, but the caller's setup is when metric rounding applies. A null setup means the
// template.
int mat__fill_contour(const mat_cont_struc *contour, fill_lines *fill_lines, fill_setup *fill_setup)
{
    static const char frame[] = "Fill break islands";
    TOV_CHECK(TOV_PTR_OK(contour) && (mat_cont_is_cont(contour) || mat_cont_is_poly(contour)),
              "((unsigned int)(contour) > 1000) && " MAT_CONT_OR_POLY_TEXT("contour"), ERR_ARG);
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    TOV_CHECK(fill_setup == nullptr || TOV_PTR_OK(fill_setup), "((unsigned int)(fill_setup) > 1000)", ERR_ARG);
    int yes = 0;
    TOV_TRY(mat_fill_cfg_flag("edt_ultra_hi_prec", &yes));
    // Declared ahead of the first switch so that its destructor covers every return after it.
    fill_run run;
    if (yes) {
        TOV_TRY(mat__cop_set_ultra_hi_prec());
        run.ultra = 1;
    }
    TOV_TRY(mat_fill_cfg_flag("round_fill_aperture_in_metric", &yes));
    if (yes) {
        mat_fill_set_metric();
        // Rounds the apertures in the caller's own setup, where the new values remain after the
        // call.
        if (fill_setup != nullptr)
            TOV_TRY(mat_fill_round_apertures(fill_setup));
    } else {
        mat_fill_clear_metric();
    }
    // Strokes from before the call are discarded, even if the fill fails later.
    fill_lines->num = 0;
    fill_lines->num_arcs = 0;
    mat_fill_state *st = mat_fill_st();
    // The list for a single island is constructed on first use and kept in the shared state for
    // later runs.
    if (st->island_lines.magic != FILL_LINES_MAGIC)
        TOV_TRY(mat__fill_construct(&st->island_lines, 1000));
    const struct fill_setup *setup = fill_setup != nullptr ? fill_setup : mat_fill_template();

    // Putting the contour into island order changes it, so this happens on a copy that run frees.
    TOV_TRY(mat__cont_dup(contour, &run.copy));
    TOV_TRY(mat__cont_make_inh(&run.copy));
    int nislands = 0;
    TOV_TRY(mat__cont_get_nislands(run.copy, &nislands));
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(frame, nislands, __FILE__, __LINE__, &stop));
    for (int k = 0; k < nislands; k++) {
        // The island is held in run, so the destructor frees it if a return comes before the loop
        // does.
        int status = mat__cont_get_island(run.copy, k, &run.island);
        // Each island starts with an empty list, so rewinding and turning strokes in
        // mat_fill_island cannot touch those of earlier islands.
        st->island_lines.num = 0;
        st->island_lines.num_arcs = 0;
        if (status == 0)
            status = stop_status(tov__com_progress_step_open(frame, 1, 0, __FILE__, __LINE__, &stop), stop);
        // A bare polygon has no holes to clean. The size passed is 1.2 times the accuracy, cut to
        // an integer: 254 gives 304.
        if (status == 0 && mat_cont_is_cont(run.island))
            status = mat__cont_clean_holes(&run.island, (int)(setup->accuracy * 1.2), 0);
        if (status == 0)
            status = mat_fill_island(run.island, &st->island_lines, fill_setup);
        if (status == 0)
            status = stop_status(tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop), stop);
        // Strokes join the result only once their island is complete. If a later island fails,
        // those already appended stay in fill_lines along with the error code.
        if (status == 0)
            status = mat_fill_append_lines(fill_lines, &st->island_lines);
        mat__cont_free(run.island);
        // Cleared so that the destructor does not free the same island a second time.
        run.island = nullptr;
        if (status != 0)
            return TOV_TRACED(close_frame(frame, status));
    }
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return stop ? ERR_STOP : 0;
}
