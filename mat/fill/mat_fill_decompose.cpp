/*
 * mat_fill_decompose.cpp -- the fill's partition as a decomposition: the
 * islands and holes of a contour, each offset by its margin, are cut by
 * horizontal lines through their vertices and the pieces come back as
 * free-standing polygons instead of being filled.  Also the dump of a
 * contour that could not be handled.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "port/port_dbgfile.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_com.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

// Tries a contour at up to eight rotations until one attempt goes through, then turns the
// resulting pieces back to the original orientation. An attempt rebuilds the shared fill state in
// a fixed order: edge graph from the offset polygons, partition lines, points, sorting, and last
// the walk that builds a polygon from each usable start point. The graph, points and current setup
// live in the state returned by mat_fill_st, so an attempt wipes what the one before left there. A
// failed attempt empties the piece list, which lets the next begin afresh. After success the list
// owns its pieces until it is freed.
#define ERR_ARG MAT_FILL_ERR
#define ERR_MEM MAT_FILL_ERR_MEM
#define ERR_STOP MAT_FILL_ERR_STOP

// Degrees, tried in this order: the contour as given, the other right angles, then the oblique
// ones. The retry loop has the count 8 and the last index 7 written out, so a change in the
// table's length must be made there too.
static const int decompose_rotations[8] = {0, 90, 180, 270, 45, 135, 30, 120};

/* ------------------------------------------------------------------ */
/* the list                                                             */
/* ------------------------------------------------------------------ */

/* Frees every piece and the array; the magic stays. */
static void release_list(fill_poly_list *list)
{
    for (int k = 0; list->polys != nullptr && k < list->num; k++)
        mat__poly_free(list->polys[k]);
    if (list->polys != nullptr)
        TOV_FREE(list->polys);
    // Resetting all three fields makes a second release harmless. That matters because a failure
    // in mat_fill_collect_pieces releases the list there, again in mat_fill_decompose_core and
    // once more in the retry loop. It also leaves the list ready for list_append.
    list->polys = nullptr;
    list->num = 0;
    list->num_alloc = 0;
}

// With free_polys zero only the pointer array goes, and the pieces stay alive for whoever still
// holds their pointers. Otherwise each piece is freed as well. The magic must already be set,
// which a decomposition run does, and it survives this call, so freeing the emptied list again
// passes the checks and changes nothing.
int mat__fill_free_poly_list(fill_poly_list *poly_list, char free_polys)
{
    TOV_CHECK(TOV_PTR_OK(poly_list) && poly_list->magic == FILL_POLY_LIST_MAGIC,
              "((unsigned int)(poly_list) > 1000) && poly_list->magic == 80958", ERR_ARG);
    TOV_CHECK(poly_list->num >= 0 && poly_list->num <= poly_list->num_alloc &&
                  (poly_list->num_alloc == 0 || TOV_PTR_OK(poly_list->polys)),
              "poly_list->num >= 0 && poly_list->num <= poly_list->num_alloc", ERR_ARG);
    if (free_polys) {
        TOV_CHECK(poly_list->num == 0 || TOV_PTR_OK(poly_list->polys),
                  "poly_list->num == 0 || ((unsigned int)(poly_list->polys) > 1000)", ERR_ARG);
        for (int k = 0; k < poly_list->num; k++)
            mat__poly_free(poly_list->polys[k]);
        poly_list->num = 0;
    }
    poly_list->num_alloc = 0;
    poly_list->num = 0;
    if (TOV_PTR_OK(poly_list->polys))
        TOV_FREE(poly_list->polys);
    poly_list->polys = nullptr;
    return 0;
}

// Ownership of poly passes to the list only on success; after a failure the caller still has to
// free it.
static int list_append(fill_poly_list *list, mat_cont_struc *poly)
{
    // Room grows by 1000 slots at a time: an empty list gets 1000 on the first append, and the
    // 1001st append extends it to 2000.
    if (list->num >= list->num_alloc) {
        const long long want = (long long)list->num_alloc + 1000;
        // The size is worked out in long long and a request above 0x7fffffff bytes is turned into
        // a null buffer, so it ends in the same memory error as a failed reallocation. list->polys
        // is replaced only after the check, so the old array is not lost on failure.
        void *_new_buf = want * (long long)sizeof(mat_cont_struc *) <= 0x7fffffffLL
                             ? TOV_REALLOC(list->polys, want * (long long)sizeof(mat_cont_struc *))
                             : nullptr;
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        list->polys = (mat_cont_struc **)_new_buf;
        list->num_alloc = (int)want;
    }
    list->polys[list->num++] = poly;
    return 0;
}

/* ------------------------------------------------------------------ */
/* the dump                                                             */
/* ------------------------------------------------------------------ */

int mat_fill_dump(const mat_cont_struc *cont)
{
    // Diagnostics must not disturb the caller, so failing to open the file is logged and still
    // returns 0.
    FILE *fp = port_dbgfile_open("/tmp/mat_fill", 0, nullptr);
    if (fp == nullptr) {
        tov__log_assert("fp != ((void *)0)", __FILE__, __LINE__);
        return 0;
    }
    // A dump may be asked for when no setup has been chosen; the template's values are written
    // then.
    const fill_setup *s = mat_fill_st()->cur_setup;
    if (s == nullptr)
        s = mat_fill_template();
    fprintf(fp, "SMR %d\n", s->min_round);
    fprintf(fp, "SXR %d\n", s->max_round);
    fprintf(fp, "SMS %d\n", s->min_square);
    fprintf(fp, "SXS %d\n", s->max_square);
    fprintf(fp, "SAC %d\n", s->accuracy);
    fprintf(fp, "SOV %d\n", s->overlap);
    // The setup lines are written even if the contour is unusable; just its records are left out.
    if (TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)))
        mat_cop_dump_records(fp, cont);
    fclose(fp);
    return 0;
}

/* ------------------------------------------------------------------ */
/* margins and graph                                                    */
/* ------------------------------------------------------------------ */

/* Moves hole vertices close to the hole's bottom (top) onto it, for the
 * controlled mode. */
static void snap_hole(mat_cont_struc *poly)
{
    const int n = poly[0].e.poly.nedge;
    const int y_min = poly[1].e.lim.limits.y_min, y_top = poly[1].e.lim.limits.y_max;
    mat_cont_struc *e = poly + 2;
    // The starts of the first and last edges are not moved. Every other vertex moves only if
    // straight edges meet there, because shifting the end of a curve would no longer fit its arc.
    for (int k = 1; k < n - 1; k++) {
        if (MAT_REC_TYPE(&e[k]) != MAT_CONT_TYPE_SEG || MAT_REC_TYPE(&e[k - 1]) != MAT_CONT_TYPE_SEG)
            continue;
        const long long y = e[k].e.seg.ps.y;
        // With y_min = 1000 the bottom band is 1001 to 3031: a vertex at 2500 drops to 1000, one
        // at 3032 stays unless it is near the top. Vertices already on the limit need no move. The
        // sums are in long long so that limits near the end of the int range do not wrap.
        const bool near_bottom = y > y_min && y < (long long)y_min + 2032;
        const bool near_top = y > (long long)y_top - 2032 && y < y_top;
        if (!near_bottom && !near_top)
            continue;
        // In a hole so low that both bands cover the vertex, the bottom wins.
        const int to = near_bottom ? y_min : y_top;
        e[k].e.seg.ps.y = to;
        // The vertex is stored twice, as this edge's start and the previous edge's end; both must
        // change or the outline would open.
        e[k - 1].e.seg.pe.y = to;
    }
}

/* Enters one polygon's edges into the graph. */
static int enter_poly(const mat_cont_struc *poly, g_cont *g_cont, char flag)
{
    // Records 0 and 1 hold the polygon's header and its limits, so the edges begin at record 2.
    // The limits go along with each edge.
    const int n = poly[0].e.poly.nedge;
    const double y_min = poly[1].e.lim.limits.y_min, y_top = poly[1].e.lim.limits.y_max;
    for (int k = 0; k < n; k++)
        TOV_TRY(mat_fill_add_edge(3, &poly[2 + k], g_cont, 0, flag ? 1 : 0, y_top, y_min));
    return 0;
}

/* Enters one polygon of the result of an offset (or the polygon itself),
 * snapped first in the controlled mode when it is a hole. */
static int enter_result_poly(const mat_cont_struc *poly, g_cont *g_cont, char flag)
{
    if (poly[0].e.poly.nedge <= 0)
        return 0;
    if (!(flag && !MAT_POLY_GET_ISLAND(poly)))
        return enter_poly(poly, g_cont, flag);
    // Snapping rewrites coordinates, and with a zero margin poly belongs to the caller's const
    // contour, so the work is done on a duplicate.
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_dup(poly, &copy));
    snap_hole(copy);
    const int status = enter_poly(copy, g_cont, flag);
    mat__cont_free(copy);
    return status;
}

// Fills the graph with the outlines the pieces will be cut from, choosing the margin per polygon
// by whether it is an island or a hole. The caller must have settled the graph's box index
// beforehand. A contour without polygons is not an error and leaves the graph empty.
int mat_fill_margin_graph(const mat_cont_struc *std_cont, g_cont *g_cont, int island_margin, int hole_margin,
                          char flag)
{
    TOV_CHECK_PTR(g_cont, ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(std_cont), "((unsigned int)(std_cont) > 1000)", ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    TOV_TRY(mat__cop_clear_graph(g_cont, &st->pool));
    TOV_CHECK(mat_cont_is_cont(std_cont) || mat_cont_is_poly(std_cont), "type != type", ERR_ARG);
    if (mat_cont_is_cont(std_cont) && std_cont[0].e.hdr.nrec <= 2)
        return 0;
    int index = 0;
    for (;;) {
        mat_cont_struc *poly = nullptr;
        TOV_TRY(mat__cont_get_next_poly(std_cont, &index, &poly));
        if (poly == nullptr)
            break;
        const int margin = MAT_POLY_GET_ISLAND(poly) ? island_margin : hole_margin;
        // Without a margin there is nothing to offset, so the polygon's own edges are entered.
        if (margin == 0) {
            TOV_TRY(enter_result_poly(poly, g_cont, flag));
            continue;
        }
        mat_cont_struc *out = nullptr;
        TOV_TRY(mat__vec_offset_poly(poly, margin, 0, &out));
        if (out == nullptr)
            continue; /* the polygon vanished */
        int status = 0;
        int k = 0;
        // An offset can return several polygons, for example when a narrow neck closes, so the
        // result is walked like a contour.
        for (;;) {
            mat_cont_struc *part = nullptr;
            status = mat__cont_get_next_poly(out, &k, &part);
            if (status != 0 || part == nullptr)
                break;
            status = enter_result_poly(part, g_cont, flag);
            if (status != 0)
                break;
        }
        // The offset result is freed before the status is looked at, so the error path does not
        // leak it.
        mat__cont_free(out);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            return status;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* pieces                                                               */
/* ------------------------------------------------------------------ */

static bool piece_dropped(const mat_cont_struc *poly, int num_edges, const fill_setup *setup)
{
    if (num_edges == 0 || poly[0].e.poly.nedge == 0)
        return true;
    long long w = 0, h = 0;
    mat_fill_poly_extents(poly, &w, &h);
    // A piece goes if both sides are within the limit, or if either side is zero. With a limit of
    // 10, 8 by 9 is dropped, 8 by 50 is kept and 0 by 50 is dropped.
    const double lim = setup->aperture_step / 16;
    if ((w <= lim && h <= lim) || w == 0 || h == 0)
        return true;
    // Two straight edges can only run out and back and enclose no area; two edges with a curve
    // among them can, so those stay.
    return poly[0].e.poly.nedge == 2 && MAT_REC_TYPE(&poly[2]) == MAT_CONT_TYPE_SEG &&
           MAT_REC_TYPE(&poly[3]) == MAT_CONT_TYPE_SEG;
}

// Walks the sorted points and builds a polygon from each start point with a use of at least 2. The
// points must have been added and sorted first. Any failure empties the whole list, including
// pieces collected before it, so a caller never sees a partial result.
int mat_fill_collect_pieces(fill_poly_list *poly_list, char flag)
{
    TOV_CHECK_PTR(poly_list, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    const fill_setup *setup = st->cur_setup != nullptr ? st->cur_setup : mat_fill_template();
    int status = 0;
    for (int k = 0; status == 0 && k < st->cp_array_num; k++) {
        const crit_point *p = &st->cp_array[k];
        if (!mat_cop_cp_start(p) || mat_cop_cp_use(p) < 2)
            continue;
        mat_cont_struc *poly = nullptr;
        int num_edges = 0;
        status = mat_fill_build_piece(k, &poly, &num_edges);
        if (status != 0) {
            if (setup->print)
                mat_fill_print_points();
            break;
        }
        // This comes before the checked-flag test, so a degenerate piece is skipped quietly and
        // does not fail the attempt.
        if (piece_dropped(poly, num_edges, setup)) {
            mat__poly_free(poly);
            continue;
        }
        if (!mat_cont_is_poly(poly) || !MAT_POLY_GET_CHECKED(poly)) {
            tov__log_assert("((unsigned int)(poly) > 1000) && (((mat_cont_struc *) (poly))->flags & 0xF) == 1 && "
                            "(((mat_cont_struc *) (poly))->e.poly.flags.is_checked)",
                            __FILE__, __LINE__);
            mat__poly_free(poly);
            status = ERR_ARG;
            break;
        }
        status = mat__poly_simplify(&poly);
        if (status == 0 && flag) {
            // In controlled mode a piece must be an island, and one that is not fails the attempt,
            // which sends the caller on to the next rotation. The message is kept off stdout
            // because this is an expected reason to retry.
            if (!MAT_POLY_GET_ISLAND(poly)) {
                tov__log_disable_stdout();
                tov__log_assert_quiet("(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", __FILE__, __LINE__);
                tov__log_enable_stdout();
                status = ERR_ARG;
            } else {
                status = mat_fill_merge_segs(&poly);
            }
        }
        if (status == 0)
            status = list_append(poly_list, poly);
        // The piece is still owned here: neither a failed simplify, merge nor append has handed it
        // to the list.
        if (status != 0)
            mat__poly_free(poly);
    }
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        release_list(poly_list);
        return status;
    }
    return 0;
}

/* Distance from p to the segment a - b. */
static double dist_to_seg(point p, point a, point b)
{
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of a - b. A segment of zero length gives t
    // = 0, so the result is the distance to a and nothing is divided by zero.
    double t = len2 > 0.0 ? (((double)p.x - a.x) * dx + ((double)p.y - a.y) * dy) / len2 : 0.0;
    // Clamping makes the nearer end count when the foot lies outside. For a = (0,0), b = (10,0), p
    // = (13,4), t = 1.3 becomes 1 and the distance is 5.
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return sqrt(ex * ex + ey * ey);
}

// Drops short or nearly doubled-back straight edges and builds a new polygon from the rest.
// *poly_p is replaced, and the old polygon freed, only once the new one is closed; on failure the
// caller still owns the old one.
int mat_fill_merge_segs(mat_cont_struc **poly_p)
{
    TOV_CHECK(TOV_PTR_OK(poly_p) && TOV_PTR_OK(*poly_p) && mat_cont_is_poly(*poly_p),
              "((unsigned int)(poly_p) > 1000) && ((unsigned int)(*poly_p) > 1000)", 20001);
    const mat_cont_struc *old = *poly_p;
    const int n = old[0].e.poly.nedge;
    const mat_cont_struc *e = old + 2;
    std::vector<mat_cont_struc> kept;
    for (int k = 0; k < n; k++) {
        const int type = MAT_REC_TYPE(&e[k]);
        TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE, "type == 3 || type == 4", ERR_ARG);
        // The first and last edges are always kept. The comparison is with the preceding original
        // edge, even if that one was itself dropped. Take (0,0)-(10000,0), (10000,0)-(10000,500),
        // (10000,500)-(0,9000), (0,9000)-(0,0): the second ends 500 from the first, so it goes,
        // and the first edge then ends at (10000,500).
        if (k > 0 && k < n - 1 && type == MAT_CONT_TYPE_SEG && MAT_REC_TYPE(&e[k - 1]) == MAT_CONT_TYPE_SEG &&
            dist_to_seg(e[k].e.seg.pe, e[k - 1].e.seg.ps, e[k - 1].e.seg.pe) < 1000.0)
            continue;
        kept.push_back(e[k]);
    }
    /* Each kept edge runs from its own start to the next kept edge's start. */
    for (size_t k = 0; k < kept.size(); k++)
        kept[k].e.seg.pe = kept[(k + 1) % kept.size()].e.seg.ps;
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat__poly_create(300, &poly));
    int status = mat__poly_add_edges_round(&poly, kept.data(), 1, 0, (int)kept.size());
    if (status == 0)
        status = mat__poly_close_round(poly, 1);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        mat__poly_free(poly);
        return status;
    }
    mat__poly_free(*poly_p);
    *poly_p = poly;
    return 0;
}

/* ------------------------------------------------------------------ */
/* one attempt                                                          */
/* ------------------------------------------------------------------ */

/* The graph's box index follows the current setup's grid flag. */
static int graph_index(mat_fill_state *st)
{
    const fill_setup *s = st->cur_setup;
    if (s != nullptr && s->grid) {
        // An existing index is emptied and reused, because the graph is about to be refilled and
        // old boxes would point at edges that are gone.
        if (st->graph.index_id >= 0)
            return tov__2d_clear(st->graph.index_id);
        int id = -1;
        TOV_TRY(tov__2d_create(nullptr, 0, s->quanta, &id));
        // The id is stored only after creation succeeded; -1 stands for no index.
        st->graph.index_id = id;
        return 0;
    }
    // An index left by a setup with grid on is removed, so the graph does not go on using it.
    if (st->graph.index_id >= 0) {
        tov__2d_delete(st->graph.index_id);
        st->graph.index_id = -1;
    }
    return 0;
}

// Runs one attempt on the contour in the orientation given. Each stage reads what the one before
// left in the shared state, so the order is fixed, and the first failing status skips the rest. A
// failure after the lines are constructed also empties poly_list.
int mat_fill_decompose_core(const mat_cont_struc *cont, int island_margin, int hole_margin, char flag,
                            fill_poly_list *poly_list)
{
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)),
              "((unsigned int)(cont) > 1000) && " MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    TOV_CHECK_PTR(poly_list, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    fill_lines lines;
    memset(&lines, 0, sizeof lines);
    TOV_TRY(mat__fill_construct(&lines, 1000));
    mat_fill_reset_points();
    int status = graph_index(st);
    if (status == 0)
        status = mat_fill_margin_graph(cont, &st->graph, island_margin, hole_margin, flag);
    if (status == 0)
        status = mat_fill_partition(&lines, 0, flag ? 1 : 0);
    if (status == 0)
        status = mat_fill_add_cps(&st->graph);
    if (status == 0)
        status = mat_fill_sort_points();
    if (status == 0)
        status = mat_fill_collect_pieces(poly_list, flag);
    // Reached on success and failure alike, since the stages record their status and do not return
    // early.
    mat__fill_destruct(&lines);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        release_list(poly_list);
        return status;
    }
    if (st->verbose)
        tov__log_write_severity(0, " \n A total of %d polygons were generated \n", poly_list->num);
    return 0;
}

/* ------------------------------------------------------------------ */
/* the exported calls                                                   */
/* ------------------------------------------------------------------ */

/* Turns every piece by angle degrees about pc. */
static int turn_pieces(fill_poly_list *list, const point *pc, int angle)
{
    // Pieces are turned in place, so a failure midway leaves the list in mixed orientations; the
    // caller then has to discard it.
    for (int k = 0; k < list->num; k++)
        TOV_TRY(mat__cont_rotate_fi(list->polys[k], pc, angle * M_PI / 180.0));
    return 0;
}

namespace {
/* The switches of one run, undone at every return. */
struct run_switches {
    // Each switch is raised only after its setting took effect, so the destructor undoes just what
    // this run turned on. copy holds the rotated contour of the current attempt.
    int ultra = 0, metric = 0;
    mat_cont_struc *copy = nullptr;
    ~run_switches()
    {
        if (copy != nullptr)
            mat__cont_free(copy);
        if (ultra)
            mat__cop_set_normal_prec();
        if (metric)
            mat_fill_clear_metric();
    }
};
} // namespace

// The list must come in empty with a null array, but its magic need not be set. A nonzero flag
// turns on hole snapping, the islands-only rule and the merging of segments.
int mat__fill_decompose_controlled(const mat_cont_struc *cont, int island_margin, int hole_margin, char flag,
                                   fill_poly_list *poly_list)
{
    static const char frame[] = "Decompose-Main";
    TOV_CHECK_PTR(poly_list, ERR_ARG);
    TOV_CHECK(poly_list->num == 0 && poly_list->num_alloc == 0 && poly_list->polys == nullptr,
              "poly_list->num == 0 && poly_list->num_alloc == 0 && poly_list->polys == ((void *)0)", ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)),
              "((unsigned int)(cont) > 1000) && " MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    run_switches sw;
    int yes = 0;
    TOV_TRY(mat_fill_cfg_flag("edt_ultra_hi_prec", &yes));
    if (yes) {
        TOV_TRY(mat__cop_set_ultra_hi_prec());
        sw.ultra = 1;
    }
    TOV_TRY(mat_fill_cfg_flag("round_fill_aperture_in_metric", &yes));
    if (yes) {
        mat_fill_set_metric();
        sw.metric = 1;
    } else {
        // Clears a metric setting that may be left from elsewhere, so the configuration alone
        // decides.
        mat_fill_clear_metric();
    }
    poly_list->magic = FILL_POLY_LIST_MAGIC;
    limits lim;
    TOV_TRY(mat__cont_get_cont_limits(cont, &lim));
    // The sum is taken in long long: limits of 2000000000 and 2100000000 would overflow an int
    // before the halving. The same centre serves both turns, so the pieces land back where the
    // contour was.
    const point centre = {(int)(((long long)lim.x_min + lim.x_max) / 2), (int)(((long long)lim.y_min + lim.y_max) / 2)};

    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(frame, 1, __FILE__, __LINE__, &stop));
    if (stop)
        return ERR_STOP;
    int status = mat_fill_init();
    if (status != 0) {
        tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop);
        return status;
    }
    mat_fill_state *st = mat_fill_st();
    poly_list->num = 0;
    st->cur_setup = st->metric ? &mat_fill_metric_setup : &mat_fill_inch_setup;

    // Shared exit once the frame is open: it empties the list and closes the frame, ignoring that
    // call's own result so that the first error is the one returned.
    auto fail = [&](int s) {
        unsigned char ignored = 0;
        release_list(poly_list);
        tov__com_progress_frame_close(frame, __FILE__, __LINE__, &ignored);
        return s;
    };
    for (int n = 0; n < 8; n++) {
        const int angle = decompose_rotations[n];
        // Closes the step of the failed attempt before another is opened; this is also where a
        // stop request between attempts is noticed.
        if (n > 0) {
            status = tov__com_progress_step_close(frame, 1, __FILE__, __LINE__, &stop);
            if (status != 0)
                return fail(status);
            if (stop)
                return fail(ERR_STOP);
        }
        const mat_cont_struc *attempt = cont;
        if (angle != 0) {
            // Every rotation starts from the caller's contour, not from the last copy, so rounding
            // does not build up from attempt to attempt.
            if (sw.copy != nullptr) {
                mat__cont_free(sw.copy);
                sw.copy = nullptr;
            }
            status = mat__cont_dup(cont, &sw.copy);
            if (status == 0)
                status = mat__cont_rotate_fi(sw.copy, &centre, angle * M_PI / 180.0);
            if (status != 0)
                return fail(status);
            attempt = sw.copy;
        }
        status = tov__com_progress_step_open(frame, 1, 0, __FILE__, __LINE__, &stop);
        if (status != 0)
            return fail(status);
        if (stop)
            return fail(ERR_STOP);
        status = mat_fill_decompose_core(attempt, island_margin, hole_margin, flag, poly_list);
        if (status == 0) {
            status = tov__com_progress_step_close(frame, 0, __FILE__, __LINE__, &stop);
            if (status != 0)
                return fail(status);
            if (stop)
                return fail(ERR_STOP);
            // The remaining turn completes a full circle: pieces found at 90 degrees are turned by
            // 270. At angle 0 they already fit.
            if (angle != 0) {
                status = turn_pieces(poly_list, &centre, 360 - angle);
                if (status != 0)
                    return fail(status);
            }
            break;
        }
        // Another angle cannot help with a stop request or a lack of memory. Any other error is
        // taken as a matter of geometry and leads to the next rotation.
        if (status == ERR_STOP || status == ERR_MEM || status == MAT_COP_ERR_MEM)
            return fail(status);
        release_list(poly_list);
        // After the last angle the caller's unrotated contour is written out, and the list stays
        // empty.
        if (n == 7)
            mat_fill_dump(cont);
    }
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return 0;
}

int mat__fill_decompose(const mat_cont_struc *cont, int island_margin, int hole_margin, fill_poly_list *poly_list)
{
    // Flag 0 leaves hole vertices where they are and takes the pieces without the island test or
    // merging.
    return mat__fill_decompose_controlled(cont, island_margin, hole_margin, 0, poly_list);
}
