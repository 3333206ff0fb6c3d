/*
 * mat_decompose.cpp -- the decomposition driver: entry points, island by
 * island decomposition, strips of large or failing islands, rotations,
 * clean-up of crossing pieces and the growth pass; and the planar-contour
 * engine.  The fill-line engine is in mat_decompose_fill.cpp.
 */
#include "mat/fill/mat_decompose.h"

#include <math.h>
#include <string.h>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_clean.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/contour/mat_cont_trans.h"
#include "mat/fill/mat_dcont.h"
#include "mat/fill/mat_decompose_int.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_DEC_ERR_ARG
#define CANCEL MAT_DEC_CANCEL

static const char FRAME_MAIN[] = "Decompose ...";
static const char FRAME_BREAK[] = "Decompose Break islands";
static const char FRAME_SUB[] = "Subdivide island";
static const char FRAME_ROT[] = "Decompose-Main";

/* Subdivision depth at which an island goes straight to the rotations. */
#define MAX_SUBDIVIDE_DEPTH 20

/* Nesting of subdivisions on this thread. */
static thread_local int subdivide_depth;

/* ---- setup and small helpers ------------------------------------------- */

void mat_decompose_default_setup(dec_setup *setup)
{
    // Everything not set below stays zero, so a field added to dec_setup starts at zero here. The
    // entry points call this first and then overwrite single fields.
    memset(setup, 0, sizeof *setup);
    setup->use_index = 1;
    setup->cell_x = 1270;
    setup->cell_y = 1270;
    setup->cell_div = 16;
    setup->max_records = 5000;
    setup->min_height = 10;
    setup->clean_accuracy = 2540;
    setup->strip_margin = 400;
    setup->grow_hole_size = 200;
    setup->simplify_tol = 800;
    setup->stroke_size = 0;
}

// The size up to which a piece counts as thin: cell_y over twice cell_div, rounded down. With the
// default setup that is 1270 / 32 = 39. The product is formed in long long so that a large
// cell_div cannot overflow it.
int mat_decompose_thin_limit(const dec_setup *setup)
{
    // Guards the division below; a limit of 0 leaves mat_decompose_is_thin with its other tests
    // only.
    if (setup->cell_div <= 0)
        return 0;
    return (int)((long long)setup->cell_y / (2LL * setup->cell_div));
}

// Judges a polygon by the box in its record 1 and by its edges, which start at record 2. The test
// is not symmetric: with thin_limit 39 and min_height 100, a box 5000 wide and 100 high is thin,
// while one 100 wide and 5000 high is not, since only the height has a minimum of its own.
bool mat_decompose_is_thin(const mat_cont_struc *poly, int thin_limit, int min_height)
{
    const limits *l = &poly[1].e.lim.limits;
    const long long w = (long long)l->x_max - l->x_min, h = (long long)l->y_max - l->y_min;
    if ((h <= thin_limit && w <= thin_limit) || w == 0 || h == 0 || h <= min_height)
        return true;
    // Two straight edges can only run forth and back along one line, so such a polygon encloses
    // nothing whatever its box. With an arc among the two edges it can have an area and is kept.
    return poly[0].e.poly.nedge == 2 && MAT_REC_TYPE(&poly[2]) == MAT_CONT_TYPE_SEG &&
           MAT_REC_TYPE(&poly[3]) == MAT_CONT_TYPE_SEG;
}

// Tells the statuses that must reach the caller unchanged from those that may be retried or
// replaced. mat_decompose_rotations stops turning the island on them, and step_failure leaves them
// as they are. A status left out of this list would be met by up to seven more attempts and then
// reported as a plain argument error by the later passes.
bool mat_decompose_passes_through(int status)
{
    switch (status) {
    case MAT_DEC_CANCEL:     /* ours */
    case MAT_DEC_ERR_MEM:
    case 277003:             /* fast contourizer cancelled */
    case 19005:              /* contour edit cancelled */
    case 21002:              /* boolean engine out of memory */
    case 277002:             /* fast contourizer out of memory */
    case 19002:              /* contour out of memory */
    case 23002:              /* offset out of memory */
    case MAT_DCONT_ERR_MEM:  /* planar contour out of memory */
    case 20002:              /* polygon out of memory */
    case 26002:              /* raster out of memory */
    case 11002:              /* box index out of memory */
    case 12002:              /* index list out of memory */
    case 16004:              /* intersection list out of memory */
        return true;
    default:
        return false;
    }
}

/* A failure inside the clean-up or the growth pass as that step reports
 * it: cancels and exhausted memory unchanged, anything else 920001. */
static int step_failure(int status)
{
    status_check(__FILE__, __LINE__);
    return mat_decompose_passes_through(status) ? status : ERR_ARG;
}

/* ---- progress ------------------------------------------------------------ */

/* A progress frame closed on every way out of its function. */
struct dec_frame {
    // Only the pointer is kept, and each step call and the close pass it on again, so the text
    // must outlive the frame; the names used here are static arrays.
    const char *name;
    bool open = false;
    explicit dec_frame(const char *n) : name(n) {}
    int open_with(int steps)
    {
        unsigned char stop = 0;
        TOV_TRY(tov__com_progress_frame_open(name, steps < 1 ? 1 : steps, __FILE__, __LINE__, &stop));
        // Set before the stop is looked at: a frame that opened and was cancelled at once still
        // has to be closed by the destructor. If the open itself fails, TOV_TRY has returned and
        // the flag stays false, so nothing is closed.
        open = true;
        return stop ? CANCEL : 0;
    }
    int step_open(int size)
    {
        unsigned char stop = 0;
        TOV_TRY(tov__com_progress_step_open(name, size, 0, __FILE__, __LINE__, &stop));
        return stop ? CANCEL : 0;
    }
    int step_close()
    {
        unsigned char stop = 0;
        TOV_TRY(tov__com_progress_step_close(name, 0, __FILE__, __LINE__, &stop));
        return stop ? CANCEL : 0;
    }
    /* Closes the frame; the stop of the close counts only when asked. */
    int close(bool check)
    {
        if (!open)
            return 0;
        // Cleared before the call that can fail, so that the destructor does not close the frame a
        // second time after an explicit close.
        open = false;
        unsigned char stop = 0;
        TOV_TRY(tov__com_progress_frame_close(name, __FILE__, __LINE__, &stop));
        return check && stop ? CANCEL : 0;
    }
    // Covers the early returns of TOV_TRY. A destructor cannot hand on a status, so a cancel seen
    // here is dropped; functions that finish normally return close(true) instead to report it.
    ~dec_frame() { close(false); }
};

/* ---- list helpers -------------------------------------------------------- */

static void list_free(poly_list *list)
{
    // The zeroing brings num, num_alloc and polys back to the empty state that mat_decompose_main
    // demands of a list, so the caller can pass the same list in again.
    mat__poly_list_free(list, 1);
    memset(list, 0, sizeof *list);
}

/* Appends a duplicate of a polygon (a checked polygon copy). */
static int add_dup(poly_list *list, const mat_cont_struc *poly)
{
    // The caller keeps its polygon; the list owns the duplicate once it has been added. If the
    // adding fails the duplicate belongs to nobody and is freed here.
    mat_cont_struc *dup = NULL;
    TOV_TRY(mat__cont_dup_fn(poly, &dup, __FILE__, __LINE__));
    const int status = mat__poly_list_add(list, dup);
    if (status != 0) {
        mat__cont_free(dup);
        return TOV_TRACED(status);
    }
    return 0;
}

/* ---- the planar-contour engine ----------------------------------------- */

static int dcont_pieces(int dcd, const mat_cont_struc *island, int max_edges, int type, poly_list *list)
{
    // The steps build on each other in the contour behind dcd: load, split the arcs, cut from the
    // vertices, subdivide down to max_edges, and only then read the polygons out. An early return
    // leaves dcd to mat_decompose_dcont, which frees it.
    TOV_TRY(mat__dcont_load_cont(island, dcd));
    TOV_TRY(mat__dcont_split_arcs(dcd));
    TOV_TRY(mat__dcont_cut_from_vertices(dcd, type == MAT_DEC_TYPE_PLANAR));
    TOV_TRY(mat__dcont_subdivide(dcd, max_edges));
    mat_cont_struc **polys = NULL;
    int num = 0;
    TOV_TRY(mat__dcont_to_poly_list(dcd, &polys, &num));
    int status = 0;
    // The loop runs to the end even after a failure: each polygon goes either to the list or, from
    // the first failed add on, to mat__cont_free. Leaving early would leak the rest. The array
    // itself is freed separately after the loop.
    for (int i = 0; i < num; i++) {
        if (polys[i] == NULL)
            continue;
        if (status == 0) {
            status = mat__poly_list_add(list, polys[i]);
            if (status == 0)
                continue;
        }
        mat__cont_free(polys[i]);
    }
    if (polys != NULL)
        tov__mem_free(polys, 1, __FILE__, __LINE__);
    return TOV_TRACED(status);
}

// Owns the handle dcd around dcont_pieces, so that the many early returns in there need no
// clean-up of their own. Pieces already added to the list when a later one fails stay there; the
// callers truncate or free the list.
int mat_decompose_dcont(const mat_cont_struc *island, int max_edges, int type, poly_list *list)
{
    TOV_CHECK_PTR(list, ERR_ARG);
    int dcd = 0;
    TOV_TRY(mat__dcont_create(&dcd));
    const int status = dcont_pieces(dcd, island, max_edges, type, list);
    mat__dcont_free(dcd);
    return TOV_TRACED(status);
}

/* ---- the driver ---------------------------------------------------------- */

static int run_engine(mat_cont_struc *island, int max_edges, char flag, int type, const dec_setup *setup,
                      poly_list *list)
{
    // max_edges reaches only the planar engine and flag only the fill-line engine; a caller that
    // sets the other one has no effect on the pieces here.
    if (type == MAT_DEC_TYPE_PLANAR)
        return mat_decompose_dcont(island, max_edges, type, list);
    return mat_decompose_fill_engine(island, flag, type, setup, list);
}

// Runs the engine on the island as it stands and, while that fails, on copies turned by the other
// angles, until one attempt succeeds. The island itself is not turned. If no angle works, the
// status of the last attempt is returned, and the list holds what it held on entry.
int mat_decompose_rotations(mat_cont_struc *island, int max_edges, char flag, int type, const dec_setup *setup,
                            poly_list *list)
{
    static const int angles[8] = {0, 90, 30, 45, 60, 120, 135, 150};
    dec_frame frame(FRAME_ROT);
    TOV_TRY(frame.open_with(1));
    // The list may already hold pieces of other islands or strips. Everything from this index on
    // belongs to the current attempt: only those pieces are turned back, and only those are cut
    // off after a failure.
    const int count = list->num;
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(island, &box));
    // Summed in long long, as two coordinates near the end of the int range would overflow. The
    // same centre must serve both turns, or the pieces would come back shifted.
    const point centre = {(int)(((long long)box.x_min + box.x_max) / 2),
                          (int)(((long long)box.y_min + box.y_max) / 2)};
    int status = 0;
    for (int k = 0; k < 8; k++) {
        TOV_TRY(frame.step_open(1));
        const double angle = angles[k];
        mat_cont_struc *turned = NULL;
        mat_cont_struc *work = island;
        if (angles[k] != 0) {
            TOV_TRY(mat__cont_dup_fn(island, &turned, __FILE__, __LINE__));
            status = mat__cont_rotate_fi(turned, &centre, angle * M_PI / 180.0);
            if (status != 0) {
                mat__cont_free(turned);
                return TOV_TRACED(status);
            }
            work = turned;
        }
        status = run_engine(work, max_edges, flag, type, setup, list);
        if (status == 0 && angles[k] != 0) {
            // Completes the full circle: pieces of an island turned by 30 degrees are turned by
            // another 330. A failure in this loop counts as a failed attempt, so pieces turned
            // back only in part are truncated below and the next angle is tried.
            for (int i = count; status == 0 && i < list->num; i++)
                status = mat__cont_rotate_fi(list->polys[i], &centre, (360.0 - angle) * M_PI / 180.0);
        }
        if (turned != NULL)
            mat__cont_free(turned);
        if (status == 0) {
            TOV_TRY(frame.step_close());
            return frame.close(true);
        }
        status_check(__FILE__, __LINE__);
        // Must come before the next attempt and before the return of a passed-through status;
        // otherwise the pieces of a failed attempt would stay in the list beside those of the next
        // one and cover the same area twice.
        TOV_TRY(mat__poly_list_truncate(count, list));
        /* A cancel ends at once; so does exhausted memory, which another
         * turn of the island would only meet again (or hide). */
        if (mat_decompose_passes_through(status))
            return status;
        TOV_TRY(frame.step_close());
    }
    return status;
}

/* One strip of the subdivision: the island's part in it, decomposed. */
static int subdivide_strip(mat_cont_struc *island, const mat_rect *rect, int margin, int max_edges, char flag,
                           int type, const dec_setup *setup, cop_setup *cop, poly_list *list)
{
    shape shp;
    memset(&shp, 0, sizeof shp);
    shp.type = MAT_SHAPE_RECT;
    shp.s.rect = *rect;
    mat_cont_struc *strip = NULL, *copy = NULL, *res = NULL;
    TOV_TRY(mat__cont_shape(&shp, &strip));
    /* The engine's retries shift their operands in place: a copy keeps
     * the island as it is for the other strips. */
    int status = mat__cont_dup_fn(island, &copy, __FILE__, __LINE__);
    if (status == 0)
        status = mat__cop_intersect(copy, strip, &res, cop);
    mat__cont_free(copy);
    mat__cont_free(strip);
    if (status != 0)
        return TOV_TRACED(status);
    // The strips are laid over the island's own box, so an intersection that succeeds without a
    // result is taken as an error and not as an empty strip.
    if (res == NULL) {
        tov__log_assert("strip_cont != 0", __FILE__, __LINE__);
        return ERR_ARG;
    }
    status = mat__cont_make_inh(&res);
    if (status == 0)
        status = mat__dcont_fix_bad_holes(&res);
    int npoly = 0;
    if (status == 0)
        status = mat__cont_count_poly(res, &npoly);
    // Holes count as polygons here, so more than one polygon may still be a single island;
    // mat_decompose_break_islands sorts that out. With no polygon at all the strip adds nothing
    // and succeeds.
    if (status == 0 && npoly == 1)
        status = mat_decompose_island(res, margin, max_edges, flag, type, setup, list);
    else if (status == 0 && npoly > 1)
        status = mat_decompose_break_islands(res, margin, max_edges, flag, type, setup, list);
    mat__cont_free(res);
    return TOV_TRACED(status);
}

// Cuts the island into three upright strips that overlap by twice the margin. For a box from x = 0
// to 3000 and a margin of 400, third is 1000 and the strips run from -400 to 1400, 600 to 2400 and
// 1600 to 3400. All rectangles are worked out before any cutting, as one that holds the whole
// island changes the course below.
static int subdivide_strips(mat_cont_struc *island, int margin, int max_edges, char flag, int type,
                            const dec_setup *setup, poly_list *list)
{
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(island, &box));
    const long long third = ((long long)box.x_max - box.x_min) / 3;
    mat_rect rects[3];
    bool contains = false;
    for (int i = 0; i < 3; i++) {
        const long long x0 = (long long)box.x_min - margin + i * third;
        const long long y0 = (long long)box.y_min - margin;
        const long long w = third + 2LL * margin, h = (long long)box.y_max - box.y_min + 2LL * margin;
        // The sums above are in long long; this check has to stand before the casts to int, which
        // would otherwise cut off coordinates near the ends of the range.
        TOV_CHECK(x0 >= -(long long)INT_MAX && y0 >= -(long long)INT_MAX && x0 + w <= INT_MAX &&
                      y0 + h <= INT_MAX,
                  "strip within the int range", ERR_ARG);
        rects[i].pll = {(int)x0, (int)y0};
        rects[i].w = (int)w;
        rects[i].h = (int)h;
        // The middle strip is the first to reach this as islands get narrower: it holds the island
        // once third is no more than the margin. With a margin of 400 and a box from 0 to 1200, it
        // runs from 0 to 1200.
        if (x0 <= box.x_min && x0 + w >= box.x_max)
            contains = true;
    }
    /* A strip that holds the whole island cannot make it smaller: cutting
     * again would only repeat this call. */
    if (contains || subdivide_depth >= MAX_SUBDIVIDE_DEPTH)
        return TOV_TRACED(mat_decompose_rotations(island, max_edges, flag, type, setup, list));

    cop_setup cop;
    TOV_TRY(mat__cop_default_setup(&cop));
    cop.simplify_tol = 0;
    cop.arc_tol = 0;
    dec_frame frame(FRAME_SUB);
    TOV_TRY(frame.open_with(3));
    for (int i = 0; i < 3; i++) {
        TOV_TRY(frame.step_open(1));
        TOV_TRY(subdivide_strip(island, &rects[i], margin, max_edges, flag, type, setup, &cop, list));
        TOV_TRY(frame.step_close());
    }
    return frame.close(true);
}

int mat_decompose_subdivide(mat_cont_struc *island, int margin, int max_edges, char flag, int type,
                            const dec_setup *setup, poly_list *list)
{
    // Counts the nesting, since a strip can come back here through mat_decompose_island. Raising
    // and lowering it around a single call keeps it balanced whatever early return
    // subdivide_strips takes. The first subdivision runs at depth 1, and the one at depth 20 goes
    // to the rotations without cutting.
    subdivide_depth++;
    const int status = subdivide_strips(island, margin, max_edges, flag, type, setup, list);
    subdivide_depth--;
    return TOV_TRACED(status);
}

// Chooses between cutting and turning. Islands with many records are cut into strips at once; the
// others go through the rotations first and are cut only if these fail. The strips call this
// function again for their parts, and the recursion ends in subdivide_strips, which calls the
// rotations directly when cutting no longer helps.
int mat_decompose_island(mat_cont_struc *island, int margin, int max_edges, char flag, int type,
                         const dec_setup *setup, poly_list *list)
{
    int nrec = 0, kind = 0;
    TOV_TRY(mat__cont_get_nrec(island, &nrec));
    TOV_TRY(mat__cont_get_type(island, &kind));
    if (kind == MAT_CONT_KIND_EMPTY)
        return 0;
    // The choice hangs on flag alone; setup->max_records is not consulted here, so changing that
    // field does not move this limit.
    const int limit = flag ? 25000 : 5000;
    if (nrec >= limit)
        return TOV_TRACED(mat_decompose_subdivide(island, margin, max_edges, flag, type, setup, list));
    int status = mat_decompose_rotations(island, max_edges, flag, type, setup, list);
    // Only argument errors are worth a second try on smaller parts; cancels and exhausted memory
    // are returned as they are. An island of 12 records or fewer is not cut, and its error stands.
    // The failed rotations have truncated the list, so the strips start without leftovers.
    if ((status == ERR_ARG || status == MAT_POLY_ERR_ARG) && nrec > 12)
        status = mat_decompose_subdivide(island, margin, max_edges, flag, type, setup, list);
    return TOV_TRACED(status);
}

int mat_decompose_break_islands(mat_cont_struc *cont, int margin, int max_edges, char flag, int type,
                                const dec_setup *setup, poly_list *list)
{
    int nisl = 0;
    TOV_TRY(mat__cont_get_nislands(cont, &nisl));
    if (nisl <= 1)
        return TOV_TRACED(mat_decompose_island(cont, margin, max_edges, flag, type, setup, list));
    dec_frame frame(FRAME_BREAK);
    TOV_TRY(frame.open_with(nisl));
    for (int i = 0; i < nisl; i++) {
        TOV_TRY(frame.step_open(1));
        mat_cont_struc *isl = NULL;
        TOV_TRY(mat__cont_get_island(cont, i, &isl));
        // The status is held back until the extracted island is freed; a TOV_TRY around the call
        // itself would leak it on failure.
        const int status = mat_decompose_island(isl, margin, max_edges, flag, type, setup, list);
        mat__cont_free(isl);
        TOV_TRY(status);
        TOV_TRY(frame.step_close());
    }
    return frame.close(true);
}

/* ---- clean-up of crossing pieces ------------------------------------------ */

/* The islands of a cleaned contour without holes, thin ones dropped. */
static int add_clean_islands(const mat_cont_struc *res, int thin, poly_list *out)
{
    mat_cont_poly_entry *clean_poly_list = NULL;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(res, &clean_poly_list, &num));
    int status = 0;
    for (int cnp = 0; status == 0 && cnp < num; cnp++) {
        // The caller comes here only when it counted no holes, so an entry that is not an island
        // means the counts and the sorted list disagree.
        if (!clean_poly_list[cnp].is_island) {
            tov__log_assert("clean_poly_list[cnp].is_island", __FILE__, __LINE__);
            status = ERR_ARG;
            break;
        }
        mat_cont_struc *poly = NULL;
        status = mat__cont_get_poly(res, clean_poly_list[cnp].nr, &poly);
        // The polygon is not freed here, so the list gets a duplicate that outlives res. Thin
        // islands are skipped without an error, which can leave a piece with no successor at all.
        if (status == 0 && !mat_decompose_is_thin(poly, thin, 100))
            status = add_dup(out, poly);
    }
    TOV_FREE_SOME(clean_poly_list);
    return TOV_TRACED(status);
}

// Puts into out what becomes of one piece: a plain copy when numpt is zero, else the result of the
// cleaning. That may be one polygon, several islands, or islands with holes, which have to go
// through the decomposition again as a piece must not have holes. If no island remains, nothing is
// added.
static int clean_one(const mat_cont_struc *piece, int margin, int max_edges, char flag, int type,
                     const dec_setup *setup, poly_list *out)
{
    int numpt = 0;
    TOV_TRY(mat__poly_si(piece, true, NULL, &numpt));
    if (numpt == 0)
        return TOV_TRACED(add_dup(out, piece));
    mat_cont_struc *res = NULL;
    TOV_TRY(mat__cont_dup_fn(piece, &res, __FILE__, __LINE__));
    int status = mat__blaze_clean(&res, 2540);
    if (status == 0 && mat_cont_is_poly(res)) {
        // On success the list owns res, hence the direct return past the free at the end. On
        // failure res is still ours, and the non-zero status skips the steps between here and that
        // free.
        status = mat__poly_list_add(out, res);
        if (status == 0)
            return 0;
    }
    int nholes = 0, nisl = 0;
    if (status == 0)
        status = mat__cont_holes_isls(res, &nholes, &nisl, NULL);
    if (status == 0 && nisl > 0) {
        if (nholes > 0) {
            status = mat__cont_make_inh(&res);
            if (status == 0)
                status = mat_decompose_break_islands(res, margin, max_edges, flag, type, setup, out);
        } else {
            status = add_clean_islands(res, mat_decompose_thin_limit(setup), out);
        }
    }
    mat__cont_free(res);
    return TOV_TRACED(status);
}

int mat_decompose_clean_pieces(poly_list *list, int margin, int max_edges, char flag, int type,
                               const dec_setup *setup)
{
    if (!flag || list->num == 0)
        return 0;
    // Results gather in a list of their own: the loop reads list while a piece may yield none or
    // many, and on failure the input list is left as it was. Only when all pieces are done is the
    // old list freed and its place taken by out, whose array then belongs to list.
    poly_list out;
    memset(&out, 0, sizeof out);
    for (int i = 0; i < list->num; i++) {
        const int status = clean_one(list->polys[i], margin, max_edges, flag, type, setup, &out);
        if (status != 0) {
            list_free(&out);
            return step_failure(status);
        }
    }
    mat__poly_list_free(list, 1);
    *list = out;
    return 0;
}

/* ---- growth pass ------------------------------------------------------------ */

int mat_decompose_largest_island(const mat_cont_poly_entry *entries, int count, const mat_cont_struc *cont,
                                 int *index)
{
    *index = -1;
    // Starting at 0 with a tolerance of 1e-6 means that an island without area is not chosen and
    // that among equal areas the first entry wins. The index handed back is the entry's nr in the
    // contour, not its position in entries, and stays -1 if none qualifies.
    double best = 0;
    for (int i = 0; i < count; i++) {
        if (!entries[i].is_island)
            continue;
        mat_cont_struc *poly = NULL;
        double area = 0;
        TOV_TRY(mat__cont_get_poly(cont, entries[i].nr, &poly));
        TOV_TRY(mat__poly_calc_area(poly, &area));
        if (area > best + 1e-6) {
            best = area;
            *index = entries[i].nr;
        }
    }
    return 0;
}

/* Reference mode of the growth pass: every grown piece is cut to the whole
 * work contour. */
static thread_local int growth_whole_contour;

// The switch is per thread: it affects growth passes run later on the calling thread only, and
// stays set until it is called again.
void mat_decompose_set_growth_reference(int on) { growth_whole_contour = on; }

/* A new contour of the polygons of cont whose boxes meet the box of
 * shape; island/hole order is kept, as the polygons come in record order. */
static int near_polygons(const mat_cont_struc *cont, const mat_cont_struc *shape, mat_cont_struc **out)
{
    *out = NULL;
    limits box;
    TOV_TRY(mat__cont_get_cont_limits(shape, &box));
    TOV_TRY(mat__cont_create_fn(2, out, __FILE__, __LINE__));
    int index = 0;
    for (;;) {
        mat_cont_struc *poly = NULL;
        int status = mat__cont_get_next_poly(cont, &index, &poly);
        if (status == 0 && poly == NULL)
            return 0;
        if (status == 0) {
            const limits *l = &poly[1].e.lim.limits;
            // The box is taken one unit wider on each side, so polygons that only touch it are
            // kept: with x_max = 100 one starting at 101 stays and one starting at 102 is skipped.
            // long long keeps the + 1 and - 1 from overflowing at the ends of the int range.
            if ((long long)l->x_min > (long long)box.x_max + 1 || (long long)l->x_max < (long long)box.x_min - 1 ||
                (long long)l->y_min > (long long)box.y_max + 1 || (long long)l->y_max < (long long)box.y_min - 1)
                continue;
            status = mat__cont_add_phys_poly(poly, out);
        }
        if (status != 0) {
            mat__cont_free(*out);
            *out = NULL;
            return TOV_TRACED(status);
        }
    }
}

/* The piece grown by d, cut to the work contour, into *res (null when the
 * intersection gives nothing usable). */
static int grow_piece(const mat_cont_struc *cont, const mat_cont_struc *piece, int d, const dec_setup *setup,
                      mat_cont_struc **res)
{
    *res = NULL;
    mat_cont_struc *grown = NULL;
    TOV_TRY(mat__cont_dup_fn(piece, &grown, __FILE__, __LINE__));
    char ok = 0;
    int status = setup->simplify_tol > 0 ? mat__cont_enlarge_2(&grown, d, d, NULL, 1, &ok)
                                         : mat__cont_enlarge_no_simplify(&grown, d, d, 1, &ok);
    if (status == 0 && (!ok || !(mat_cont_is_cont(grown) || mat_cont_is_poly(grown)))) {
        tov__log_assert("ok && grown contour", __FILE__, __LINE__);
        status = ERR_ARG;
    }
    /* The polygons of the work contour that reach the grown piece's box
     * (the others cannot change the intersection), copied: the engine's
     * retries move operands. */
    mat_cont_struc *work = NULL;
    if (status == 0)
        status = growth_whole_contour ? mat__cont_dup_fn(cont, &work, __FILE__, __LINE__)
                                      : near_polygons(cont, grown, &work);
    if (status == 0) {
        cont_op ops[2];
        mat_cop_two_conts(ops, work, MAT_COP_OP_INTERSECT, grown, MAT_COP_OP_INTERSECT);
        cop_setup cop;
        status = mat__cop_default_setup(&cop);
        cop.simplify_tol = setup->simplify_tol;
        if (status == 0)
            status = mat__cop_do(ops, 2, res, &cop);
        // A failing call leaves the caller nothing to free. A null *res with status 0 is possible
        // too and is no error; overlap_one then gives the piece up.
        if (status != 0 && *res != NULL) {
            mat__cont_free(*res);
            *res = NULL;
        }
    }
    mat__cont_free(work);
    mat__cont_free(grown);
    return TOV_TRACED(status);
}

static int overlap_one(const mat_cont_struc *cont, const mat_cont_struc *piece, int a, const dec_setup *setup,
                       poly_list *out)
{
    const limits *l = &piece[1].e.lim.limits;
    // Pieces of at most 400 units both ways are left out of the grown list altogether, not copied
    // over ungrown. A piece 401 wide and 10 high goes on.
    if ((long long)l->y_max - l->y_min <= 400 && (long long)l->x_max - l->x_min <= 400)
        return 0;
    int d = a / 2;
    // Grows the original piece anew in each round, with a smaller d if the last result kept holes.
    // With a = 1000 the rounds use 500, 250 and 125; at 125, no longer above 200, a result that
    // still has holes is decomposed instead of being tried again.
    for (;;) {
        mat_cont_struc *res = NULL;
        TOV_TRY(grow_piece(cont, piece, d, setup, &res));
        if (res == NULL || !(mat_cont_is_cont(res) || mat_cont_is_poly(res))) {
            if (res != NULL)
                mat__cont_free(res);
            return 0;
        }
        int nholes = 0, nisl = 0;
        int status = mat__cont_holes_isls(res, &nholes, &nisl, NULL);
        if (status == 0 && nisl > 0 && nholes > 0) {
            status = mat__cont_make_inh(&res);
            if (status == 0)
                status = mat__cont_clean_holes(&res, 200, 0);
            // Counted again because the cleaning may have removed the holes. If it removed them
            // all, the result goes on to the plain cases below with the new island count.
            if (status == 0)
                status = mat__cont_holes_isls(res, &nholes, &nisl, NULL);
            if (status == 0 && nholes > 0) {
                if (d > 200) {
                    d /= 2;
                    mat__cont_free(res);
                    continue;
                }
                status = mat__cont_make_inh(&res);
                if (status == 0)
                    status = mat_decompose_break_islands(res, 100, -1, 1, MAT_DEC_TYPE_OVERLAP, setup, out);
                mat__cont_free(res);
                return TOV_TRACED(status);
            }
        }
        if (status == 0 && nisl == 1) {
            mat_cont_struc *poly = NULL;
            status = mat__cont_get_first_poly(res, &poly);
            if (status == 0)
                status = add_dup(out, poly);
        } else if (status == 0 && nisl > 1) {
            // Growing can reach across a gap into another part of the contour, so the cut may fall
            // apart into several islands. Only the largest is kept as the grown piece; the others
            // are dropped.
            mat_cont_poly_entry *entries = NULL;
            int num = 0, index = -1;
            status = mat__cont_get_sorted_poly(res, &entries, &num);
            if (status == 0)
                status = mat_decompose_largest_island(entries, num, res, &index);
            mat_cont_struc *poly = NULL;
            if (status == 0 && index >= 0)
                status = mat__cont_get_poly(res, index, &poly);
            if (status == 0 && poly != NULL)
                status = add_dup(out, poly);
            TOV_FREE_SOME(entries);
        }
        mat__cont_free(res);
        return TOV_TRACED(status);
    }
}

int mat_decompose_overlap_pass(const mat_cont_struc *cont, int a, const dec_setup *setup, poly_list *list)
{
    // Growth makes neighbouring pieces overlap; a single piece has no neighbour, so it is left
    // ungrown.
    if (list->num < 2)
        return 0;
    poly_list out;
    memset(&out, 0, sizeof out);
    for (int i = 0; i < list->num; i++) {
        const int status = overlap_one(cont, list->polys[i], a, setup, &out);
        if (status != 0) {
            list_free(&out);
            return step_failure(status);
        }
    }
    mat__poly_list_free(list, 1);
    *list = out;
    return 0;
}

/* ---- the driver ------------------------------------------------------------ */

static int main_steps(const mat_cont_struc *cont, poly_list *list, int a, int max_edges, char flag, int type,
                      const dec_setup *setup, dec_frame *frame, mat_cont_struc **work)
{
    // Growth needs both the overlap type and a positive a; mat__decompose_overlap passes 0 and so
    // never grows. The margin of the strips follows a when growing, for example 250 for a = 1000,
    // and is 400 otherwise.
    const bool grow = type == MAT_DEC_TYPE_OVERLAP && a > 0;
    const int margin = grow ? a / 4 : 400;
    TOV_TRY(frame->open_with(grow ? 16 : 4));
    memset(list, 0, sizeof *list);
    if (type == MAT_DEC_TYPE_OVERLAP) {
        TOV_TRY(frame->step_open(1));
        TOV_TRY(mat__dcont_normalize_cont(cont, work));
        TOV_TRY(frame->step_close());
    } else {
        TOV_TRY(mat__cont_dup_fn(cont, work, __FILE__, __LINE__));
    }
    TOV_TRY(frame->step_open(1));
    TOV_TRY(mat__cont_make_inh(work));
    TOV_TRY(frame->step_close());
    TOV_TRY(frame->step_open(2));
    TOV_TRY(mat_decompose_break_islands(*work, margin, max_edges, flag, type, setup, list));
    TOV_TRY(frame->step_close());
    TOV_TRY(frame->step_open(1));
    TOV_TRY(mat_decompose_clean_pieces(list, margin, max_edges, flag, type, setup));
    TOV_TRY(frame->step_close());
    if (grow) {
        TOV_TRY(frame->step_open(10));
        // Comes after the clean-up, which gives it pieces fit to grow, and cuts them to *work, the
        // same contour that was decomposed. The cut outlines are new, so the clean-up runs once
        // more after it.
        TOV_TRY(mat_decompose_overlap_pass(*work, a, setup, list));
        TOV_TRY(frame->step_close());
        TOV_TRY(frame->step_open(1));
        TOV_TRY(mat_decompose_clean_pieces(list, margin, max_edges, flag, MAT_DEC_TYPE_OVERLAP, setup));
        TOV_TRY(frame->step_close());
    }
    return frame->close(true);
}

int mat_decompose_main(const mat_cont_struc *cont, poly_list *list, int a, int max_edges, char flag, int type,
                       const dec_setup *setup)
{
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    TOV_CHECK_PTR(setup, ERR_ARG);
    // main_steps zeroes the list without freeing anything, so a list that still held polygons
    // would leak them.
    TOV_CHECK(list->num == 0 && list->num_alloc == 0 && list->polys == NULL,
              "poly_list->num == 0 && poly_list->num_alloc == 0 && poly_list->polys == 0", ERR_ARG);
    dec_frame frame(FRAME_MAIN);
    mat_cont_struc *work = NULL;
    // The work contour comes back through a pointer even when a step fails, so it can be freed
    // here on both ways out. The frame also lives in this function, and its destructor closes it
    // after a failure.
    const int status = main_steps(cont, list, a, max_edges, flag, type, setup, &frame, &work);
    if (work != NULL)
        mat__cont_free(work);
    if (status != 0) {
        // A failure returns no partial result: the pieces found so far are freed and the list is
        // empty again.
        list_free(list);
        status_check(__FILE__, __LINE__);
        return status;
    }
    return 0;
}

/* ---- entry points ------------------------------------------------------------ */

int mat__decompose_overlap(const mat_cont_struc *cont, int stroke_size, int simplify_tol, poly_list *list)
{
    dec_setup setup;
    mat_decompose_default_setup(&setup);
    setup.max_records = 25000;
    setup.min_height = 100;
    setup.stroke_size = stroke_size;
    setup.simplify_tol = simplify_tol;
    return TOV_TRACED(mat_decompose_main(cont, list, 0, -1, 1, MAT_DEC_TYPE_OVERLAP, &setup));
}

int mat__decompose_controlled(const mat_cont_struc *cont, int a, int unused, char flag, int simplify_tol,
                              poly_list *list)
{
    (void)unused;
    dec_setup setup;
    mat_decompose_default_setup(&setup);
    // flag decides more than the type: without it the type is plain, so a has no effect, and
    // mat_decompose_clean_pieces returns at once.
    const int type = flag ? MAT_DEC_TYPE_OVERLAP : MAT_DEC_TYPE_PLAIN;
    setup.max_records = flag ? 25000 : 5000;
    setup.min_height = flag ? 100 : 10;
    setup.simplify_tol = simplify_tol;
    return TOV_TRACED(mat_decompose_main(cont, list, a, -1, flag ? 1 : 0, type, &setup));
}

int mat__decompose_convex(const mat_cont_struc *cont, int max_edges, int type, poly_list *list)
{
    dec_setup setup;
    mat_decompose_default_setup(&setup);
    setup.simplify_tol = 0;
    // Any other type is taken as planar and not refused. With the strokes type the fill-line
    // engine does the work, and max_edges does not reach it.
    if (type != MAT_DEC_TYPE_PLANAR && type != MAT_DEC_TYPE_STROKES)
        type = MAT_DEC_TYPE_PLANAR;
    return TOV_TRACED(mat_decompose_main(cont, list, 0, max_edges, 0, type, &setup));
}
